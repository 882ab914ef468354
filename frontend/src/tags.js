// The review tag vocabulary and the pills that show tags.
import { html } from './markup.js';

const TAG_LABELS = new Map([
  ['1', 'Team Player'],
  ['2', 'Gen Jockey'],
  ['3', 'Flashlight God'],
  ['4', 'Bodyguard'],
  ['5', 'Great Looper'],
  ['6', 'Baby Survivor'],
  ['7', 'Sandbagger'],
  ['8', 'Doing Nothing'],
  ['9', 'Troll'],
  ['10', 'Locker Hider'],
  ['11', 'Rage Quitter'],
  ['12', 'Fair Killer'],
  ['13', 'Tunneler'],
  ['14', 'Camper'],
  ['15', 'Proxy Camper'],
  ['16', 'Slugger'],
]);

export const SURVIVOR_TAG_IDS = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '10', '11'];
export const KILLER_TAG_IDS = ['12', '13', '14', '15', '16'];

// The label of a tag identifier; an unknown identifier stands for itself.
export function tagLabel(id) {
  return TAG_LABELS.get(id) ?? id;
}

// Read-only pills for a tags text ("1,4,9"); unknown identifiers show as themselves.
export function renderTagPills(tags) {
  const ids = String(tags ?? '')
    .split(',')
    .map((part) => part.trim())
    .filter((part) => part !== '');
  if (ids.length === 0) return html``;
  return html`<div class="tags-container readonly">${ids.map(
    (id) => html`<span class="tag-pill selected readonly">${tagLabel(id)}</span>`,
  )}</div>`;
}

// One selectable pill per identifier, for the review forms.
export function renderTagChoices(ids, containerId = '') {
  const idAttr = containerId ? html` id="${containerId}"` : html``;
  return html`<div class="tags-container"${idAttr} role="group" aria-label="Tags">${ids.map(
    (id) =>
      html`<button type="button" class="tag-pill" data-action="toggle-tag" data-id="${id}" aria-pressed="false">${TAG_LABELS.get(id)}</button>`,
  )}</div>`;
}

export function toggleTag(pill) {
  pill.setAttribute('aria-pressed', String(pill.classList.toggle('selected')));
}

// The selected identifiers of a tags container, in document order, joined by ",".
export function selectedTags(container) {
  if (!container) return '';
  return [...container.querySelectorAll('.tag-pill.selected')].map((pill) => pill.dataset.id).join(',');
}
