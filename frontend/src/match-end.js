// The match end: review forms on the cards, the killer card, and saving the match.
import { byId, html, elementFrom, delay } from './markup.js';
import { state, clearEditLocks } from './state.js';
import { call, errorText } from './native.js';
import { playerContainer, showNoPlayers } from './party-view.js';
import { updateEndgameButton } from './toolbar.js';
import { renderStars, renderComment, readReviewForm, lacksRating } from './review-form.js';
import { renderTagChoices, KILLER_TAG_IDS } from './tags.js';
import { renderFeaturedReview } from './review-item.js';
import { showKillerLastGiven, forgetMetBefore } from './met-before.js';

const SAVED_NOTICE_MS = 2000;

function survivorForms() {
  return [...playerContainer().querySelectorAll('.survivor-review-inputs')];
}

function restoreSaveButton() {
  const button = byId('btn-save-match');
  button.disabled = false;
  button.textContent = 'Save Game';
}

// Back to the state before the match ended: forms hidden, killer card gone.
export function resetMatchUi() {
  state.matchEnded = false;
  byId('save-match-container').hidden = true;
  restoreSaveButton();
  byId('manual-killer-card')?.remove();
  for (const form of survivorForms()) form.hidden = true;
  updateEndgameButton();
}

function renderKillerCard(killerNames) {
  const card = elementFrom(html`
    <div class="player-card killer-card" id="manual-killer-card">
      <div class="killer-heading">Killer</div>
      <div id="killer-name-edit" class="killer-name-edit">
        <input type="text" id="killer-nickname" class="inline-nick-input" placeholder="Killer Nickname" aria-label="Killer nickname">
        <select id="killer-character" class="filter-select" aria-label="Killer character">
          <option value="">Select Character...</option>
          ${killerNames.map((name) => html`<option value="${name}">${name}</option>`)}
        </select>
        <button type="button" class="inline-nick-save" data-action="save-killer-nickname" aria-label="Confirm the killer's nickname">✓</button>
      </div>
      <div id="killer-name-display" class="killer-name-display" hidden>
        <div><span id="killer-display-nick"></span> <span id="killer-display-char"></span></div>
        <button type="button" class="edit-nick-btn" data-action="edit-killer-nickname" title="Edit Nickname">✎</button>
      </div>
      <div id="killer-fetched-reviews"></div>
      <div class="reviews-list">
        <div class="add-review-form">
          <div id="killer-last-given" class="last-given" hidden></div>
          <div class="form-row">${renderStars('killer-rating')}${renderComment('killer-comment')}</div>
          ${renderTagChoices(KILLER_TAG_IDS, 'killer-tags')}
        </div>
      </div>
    </div>`);
  card.style.animationDelay = '0.5s';
  return card;
}

// Opens the forms once per match; the event's payload is not needed.
export function unlockMatchForms() {
  if (state.matchEnded) return;
  console.log('Match ended! Unlocking review forms and showing killer input.');
  state.matchEnded = true;
  updateEndgameButton();
  for (const form of survivorForms()) form.hidden = false;
  playerContainer().append(renderKillerCard(state.killerNames));
  byId('save-match-container').hidden = false;
  restoreSaveButton();
  byId('btn-save-match').hidden = false;
}

export async function saveKillerNickname() {
  const nickname = byId('killer-nickname').value.trim();
  const character = byId('killer-character').value;
  if (!nickname) {
    alert('Please enter a Killer nickname');
    return;
  }
  byId('killer-name-edit').hidden = true;
  byId('killer-name-display').hidden = false;
  byId('killer-display-nick').textContent = nickname;
  byId('killer-display-char').textContent = character ? `(${character})` : '';
  // Kept before waiting: a new match may have replaced the card by the time the answer comes.
  const area = byId('killer-fetched-reviews');
  showKillerLastGiven(nickname);
  try {
    const player = await call('GetPlayer', nickname);
    const reviews = player?.killer_reviews;
    if (!Array.isArray(reviews)) return;
    const content = reviews.length ? renderFeaturedReview(reviews) : html`<div class="muted">No reviews yet.</div>`;
    area.replaceChildren(elementFrom(html`<div>${content}</div>`));
  } catch (err) {
    console.error('Failed to fetch killer reviews:', err);
  }
}

export function editKillerNickname() {
  byId('killer-name-display').hidden = true;
  byId('killer-name-edit').hidden = false;
}

function reviewInput(nickname, form) {
  const { rating, comment, tags } = readReviewForm(form);
  return { nickname, rating, comment, tags };
}

// Collects the reviews; the message names the last form that has a comment or tags but
// no stars, the killer's form counting last.
function collectReviews() {
  let pending = '';
  const survivors = survivorForms().map((form) => {
    const review = reviewInput(form.dataset.nickname, form);
    if (lacksRating(review)) {
      pending = `Please provide a rating (1-5) for player ${review.nickname} since you left a review or tags.`;
    }
    return review;
  });
  const killerCard = byId('manual-killer-card');
  const killerNickname = byId('killer-nickname')?.value.trim() ?? '';
  const killer = reviewInput(killerNickname, killerCard?.querySelector('.add-review-form'));
  if (lacksRating(killer)) {
    pending = 'Please provide a rating (1-5) for the Killer since you left a review or tags.';
  }
  return { survivors, killer, killerCharacter: byId('killer-character')?.value ?? '', pending };
}

async function emptyAfterSave() {
  const status = byId('save-match-status');
  status.classList.add('visible');
  byId('btn-save-match').textContent = 'Saved';
  await delay(SAVED_NOTICE_MS);
  status.classList.remove('visible');
  state.matchEnded = false;
  state.isPartySaved = false;
  clearEditLocks();
  forgetMetBefore();
  showNoPlayers();
  restoreSaveButton();
  byId('save-match-container').hidden = true;
  updateEndgameButton();
}

export async function saveMatch() {
  const button = byId('btn-save-match');
  button.disabled = true;
  button.textContent = 'Saving...';
  const { survivors, killer, killerCharacter, pending } = collectReviews();
  if (pending) {
    alert(pending);
    restoreSaveButton();
    return;
  }
  try {
    await call('SaveMatchWithReviews', killer.nickname, killerCharacter, survivors, killer);
  } catch (err) {
    console.error('Failed to save match', err);
    alert(`Error saving match: ${errorText(err)}`);
    restoreSaveButton();
    return;
  }
  await emptyAfterSave();
}
