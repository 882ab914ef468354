// The card of one lobby player: name line, name editor, ratings and featured reviews,
// and the survivor review form that opens at the match end.
import { html, elementFrom } from './markup.js';
import { state } from './state.js';
import { renderFeaturedReview } from './review-item.js';
import { renderStars, renderComment } from './review-form.js';
import { renderTagChoices, SURVIVOR_TAG_IDS } from './tags.js';
import { metBeforeText, lastGivenLine } from './met-before.js';

function isOwnNickname(nickname) {
  return state.myNickname !== '' && state.myNickname.toLowerCase() === String(nickname).toLowerCase();
}

// Cards with role panels and a review form: neither the user's own nor anonymous.
export function isReviewable(player) {
  return !isOwnNickname(player.nickname) && player.is_anonymous !== true;
}

// A line filled from what is known now; hidden while empty.
function renderInfoLine(className, text) {
  return html`<div class="${className}"${text ? html`` : html` hidden`}>${text}</div>`;
}

function normalizeName(text) {
  return String(text ?? '')
    .toLowerCase()
    .trim()
    .replace(/[^\p{L}\p{N}]/gu, '');
}

// A nickname equal to the character name (letters and digits only, any case) is the
// game's anonymous mode.
export function isAnonymousName(character, nickname) {
  const name = normalizeName(nickname);
  return name !== '' && name === normalizeName(character);
}

function formatAverage(average) {
  const value = Number(average);
  return value > 0 ? value.toFixed(1) : '-';
}

function renderNameLine(nickname, own, index) {
  const buttons = own
    ? html``
    : html`<button type="button" class="edit-nick-btn" data-action="edit-nickname" title="Fix Nickname">✎</button><button type="button" id="rescan-btn-${index}" class="edit-nick-btn" data-action="rescan-player" title="Rescan Player">⟳</button>`;
  return html`<div class="player-name name-display"><span class="nickname-text">${nickname}</span>${buttons}</div>`;
}

// A name the service matched by look-alike characters: what the scan read, and the other
// known players it may be, each accepted with one click as a correction.
function renderReadAs(player) {
  if (!player.read_as) return html``;
  const candidates = Array.isArray(player.candidates) ? player.candidates : [];
  const choices = candidates.map(
    (name) => html`<button type="button" class="candidate-btn" data-action="accept-candidate" data-candidate="${name}">${name}</button>`,
  );
  const others = choices.length === 0 ? html`` : html`<div class="candidates">or: ${choices}</div>`;
  return html`<div class="read-as muted">read as ${player.read_as}</div>${others}`;
}

function renderNameEditor(nickname) {
  return html`
    <div class="name-edit" hidden>
      <input type="text" class="inline-nick-input nickname-input" value="${nickname}" aria-label="Nickname">
      <button type="button" class="inline-nick-save" data-action="save-nickname" aria-label="Save the nickname">✓</button>
    </div>`;
}

function renderRolePanel(title, role, average, reviews, nickname) {
  const list = Array.isArray(reviews) ? reviews : [];
  const body =
    list.length === 0
      ? html`<div class="muted">No reviews yet.</div>`
      : html`${renderFeaturedReview(list)}
          <button type="button" class="view-all-link" data-action="view-all-reviews" data-nickname="${nickname}" data-role="${role}">View all (${list.length})</button>`;
  return html`
    <div class="role-panel">
      <div class="role-header"><span class="role-title role-${role}">${title}</span><span class="rating-pill">★ ${formatAverage(average)}</span></div>
      <div class="reviews-list">${body}</div>
    </div>`;
}

function renderSurvivorReviewInputs(nickname) {
  return html`
    <div class="add-review-form survivor-review-inputs" data-nickname="${nickname}"${state.matchEnded ? html`` : html` hidden`}>
      ${renderInfoLine('last-given', lastGivenLine(nickname))}
      <div class="form-row">${renderStars()}${renderComment()}</div>
      ${renderTagChoices(SURVIVOR_TAG_IDS)}
    </div>`;
}

function renderCharacterLine(character) {
  if (!character || character === 'UNKNOWN') return html``;
  return html`<div class="character-name muted">${character}</div>`;
}

function renderCardBody(player, own, anonymous) {
  if (anonymous) {
    return html`<div class="character-name muted">Anonymous Player</div>
      <p class="muted">Anonymous mode. Reviews disabled.</p>`;
  }
  if (own) {
    return html`${renderCharacterLine(player.character)}
      <p class="muted">This is your character. Reviews disabled.</p>`;
  }
  return html`${renderCharacterLine(player.character)}
    ${renderInfoLine('met-before', metBeforeText(player.nickname))}
    <div class="role-row">
      ${renderRolePanel('Survivor', 'survivor', player.avg_rating_survivor, player.survivor_reviews, player.nickname)}
      ${renderRolePanel('Killer', 'killer', player.avg_rating_killer, player.killer_reviews, player.nickname)}
    </div>
    ${renderSurvivorReviewInputs(player.nickname)}`;
}

// The card element of a FrontendPlayer shown at a slot index.
export function renderPlayerCard(player, index) {
  const own = isOwnNickname(player.nickname);
  const anonymous = player.is_anonymous === true && !own;
  const card = elementFrom(html`
    <div class="player-card" id="player-card-${index}" data-index="${index}" data-nickname="${player.nickname}" data-read-as="${player.read_as ?? ''}">
      ${renderNameLine(player.nickname, own, index)}
      ${own ? html`` : renderReadAs(player)}
      ${own ? html`` : renderNameEditor(player.nickname)}
      ${renderCardBody(player, own, anonymous)}
    </div>`);
  card.style.animationDelay = `${0.1 * index}s`;
  return card;
}
