// The Party view's toolbar: which buttons show, and the status line beside them.
import { byId } from './markup.js';
import { state } from './state.js';
import { hasPartyCards } from './party-view.js';

function partyPresent() {
  return state.lobbyKeys.length > 0 && hasPartyCards();
}

export function showEndgameStatus(text, colour = 'var(--text-muted)') {
  const status = byId('check-endgame-status');
  status.textContent = text;
  status.style.color = colour;
}

export function clearEndgameStatus() {
  const status = byId('check-endgame-status');
  status.textContent = '';
  status.style.color = '';
}

export function updateSavePartyButton() {
  const button = byId('btn-save-party');
  button.hidden = !(state.currentMode === 'auto' && !state.matchEnded);
  button.disabled = !partyPresent() || state.isPartySaved;
  button.textContent = state.isPartySaved ? 'Party Saved' : 'Save Party';
  button.classList.toggle('saved', state.isPartySaved);
}

export function updateEndgameButton() {
  const shown = partyPresent() && !state.matchEnded;
  byId('btn-check-endgame').hidden = !shown;
  if (!shown) clearEndgameStatus();
  updateSavePartyButton();
}
