// The Party view: toolbar buttons, card actions and the events that change the party.
import { byId, delay } from './markup.js';
import { state, clearEditLocks } from './state.js';
import { call, onEvent, errorText } from './native.js';
import { playerContainer } from './party-view.js';
import { updateSavePartyButton, showEndgameStatus, clearEndgameStatus } from './toolbar.js';
import { showLobby, showBanNotice } from './lobby.js';
import { toggleEditNickname, saveEditedNickname, acceptCandidate, rescanPlayer, slotIndexOf } from './corrections.js';
import { resetMatchUi, unlockMatchForms, saveKillerNickname, editKillerNickname, saveMatch } from './match-end.js';
import { setRating } from './review-form.js';
import { toggleTag } from './tags.js';
import { openModal } from './reviews-dialog.js';
import { showScanRequested, showScanFinished } from './scan-status.js';

const REFRESH_COOLDOWN_MS = 1000;

async function refreshParty() {
  const button = byId('btn-refresh-party');
  button.disabled = true;
  button.textContent = 'Refreshing...';
  state.isPartySaved = false;
  clearEditLocks();
  resetMatchUi();
  updateSavePartyButton();
  showScanRequested();
  try {
    await call('TriggerManualCapture');
  } catch (err) {
    console.error('Manual capture failed:', err);
  }
  showScanFinished();
  await delay(REFRESH_COOLDOWN_MS);
  button.disabled = false;
  button.textContent = 'Refresh Party';
}

async function saveParty() {
  byId('btn-save-party').disabled = true;
  try {
    await call('SaveParty');
  } catch (err) {
    alert(errorText(err));
    updateSavePartyButton();
  }
}

async function checkEndgame() {
  const button = byId('btn-check-endgame');
  button.disabled = true;
  showEndgameStatus('Checking...');
  try {
    if (await call('CheckEndgameScreen')) clearEndgameStatus();
    else showEndgameStatus('Endgame screen not detected.', '#f59e0b');
  } catch (err) {
    showEndgameStatus(errorText(err), '#ef4444');
  }
  button.disabled = false;
}

// Card actions by their data-action; each gets the button and its card.
const CARD_ACTIONS = {
  'view-all-reviews': (button) => openModal(button.dataset.nickname, button.dataset.role),
  'edit-nickname': (button, card) => toggleEditNickname(card),
  'rescan-player': (button, card) => rescanPlayer(card.dataset.nickname, slotIndexOf(card)),
  'save-nickname': (button, card) => saveEditedNickname(card, slotIndexOf(card)),
  'accept-candidate': (button, card) => acceptCandidate(card, slotIndexOf(card), button.dataset.candidate),
  'set-rating': (button) => setRating(button, Number.parseInt(button.dataset.value, 10)),
  'toggle-tag': (button) => toggleTag(button),
  'save-killer-nickname': () => saveKillerNickname(),
  'edit-killer-nickname': () => editKillerNickname(),
};

function onCardClick(event) {
  const container = playerContainer();
  const button = event.target.closest('[data-action]');
  if (!button || !container.contains(button)) return;
  CARD_ACTIONS[button.dataset.action]?.(button, button.closest('.player-card'));
}

// Enter in a card's nickname field confirms it, as its "✓" does.
function onCardKeydown(event) {
  if (event.key !== 'Enter' || !event.target.matches('.inline-nick-input')) return;
  event.preventDefault();
  event.target.parentElement.querySelector('.inline-nick-save')?.click();
}

export function initPartyView() {
  byId('btn-refresh-party').addEventListener('click', refreshParty);
  byId('btn-save-party').addEventListener('click', saveParty);
  byId('btn-check-endgame').addEventListener('click', checkEndgame);
  byId('btn-save-match').addEventListener('click', saveMatch);
  playerContainer().addEventListener('click', onCardClick);
  playerContainer().addEventListener('keydown', onCardKeydown);
  onEvent('lobby_detected', showLobby);
  onEvent('match_ended', unlockMatchForms);
  onEvent('match_reset', resetMatchUi);
  onEvent('banned', showBanNotice);
  onEvent('party_saved', (saved) => {
    state.isPartySaved = Boolean(saved);
    updateSavePartyButton();
  });
}
