// "Met before": how often this device played with each player, when last, and the rating
// the user gave last time; shown on the cards and in the match-end forms.
import { byId } from './markup.js';
import { state } from './state.js';
import { call } from './native.js';
import { playerContainer } from './party-view.js';
import { tagLabel } from './tags.js';

// What the user last gave: stars and the comment, or the tags when there was no comment.
function lastGivenText(review) {
  if (!review || !(review.rating > 0)) return '';
  const labels = String(review.tags ?? '')
    .split(',')
    .map((part) => part.trim())
    .filter(Boolean)
    .map(tagLabel);
  const comment = String(review.comment ?? '').trim();
  const words = comment ? ` '${comment}'` : labels.length ? ` (${labels.join(', ')})` : '';
  return `★${review.rating}${words}`;
}

function shortDate(text) {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleDateString('en-GB', { day: 'numeric', month: 'short' });
}

// "Played together 3× · last 1 Dec · you gave ★2 'tunneler'", "First match together",
// or empty while nothing is known.
export function metBeforeText(nickname) {
  if (!state.metBefore.has(nickname)) return '';
  const met = state.metBefore.get(nickname);
  if (!met || !(met.matches > 0)) return 'First match together';
  const parts = [`Played together ${met.matches}×`];
  const last = shortDate(met.last_played_at);
  if (last) parts.push(`last ${last}`);
  const given = lastGivenText(met.my_last_review);
  if (given) parts.push(`you gave ${given}`);
  return parts.join(' · ');
}

// "Last time you gave ★2 'tunneler'", or empty.
export function lastGivenLine(nickname) {
  const given = lastGivenText(state.metBefore.get(nickname)?.my_last_review);
  return given ? `Last time you gave ${given}` : '';
}

function fill(element, text) {
  if (!element) return;
  element.textContent = text;
  element.hidden = text === '';
}

function showOnCards() {
  for (const card of playerContainer().querySelectorAll('.player-card[data-nickname]')) {
    const nickname = card.dataset.nickname;
    fill(card.querySelector('.met-before'), metBeforeText(nickname));
    fill(card.querySelector('.last-given'), lastGivenLine(nickname));
  }
}

// Asks for the nicknames not asked yet and shows the answers on the cards that still show
// them. A failure leaves the lines out (console only).
export async function loadMetBefore(nicknames) {
  const wanted = [...new Set(nicknames)].filter((nickname) => nickname && !state.metBefore.has(nickname));
  if (wanted.length > 0) {
    try {
      const answer = (await call('GetMetBefore', wanted)) ?? {};
      for (const nickname of wanted) state.metBefore.set(nickname, answer[nickname] ?? null);
    } catch (err) {
      console.error('Failed to load met-before:', err);
      return;
    }
  }
  showOnCards();
}

// The killer's last rating from this device, once the user has confirmed the nickname.
export async function showKillerLastGiven(nickname) {
  const line = byId('killer-last-given');
  await loadMetBefore([nickname]);
  if (line.isConnected) fill(line, lastGivenLine(nickname));
}

// A saved match changes what was met: ask again next time.
export function forgetMetBefore() {
  state.metBefore.clear();
}
