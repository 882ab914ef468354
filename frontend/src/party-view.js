// The card container of the Party view: finding, replacing and clearing cards.
import { byId, html, elementFrom } from './markup.js';
import { state } from './state.js';
import { renderPlayerCard } from './player-card.js';

export function playerContainer() {
  return byId('player-container');
}

// True when a text field inside the element holds the focus (the user is typing there).
export function isTypingIn(element) {
  const focused = document.activeElement;
  return !!element && !!focused && element.contains(focused) && focused.matches('input[type="text"], textarea');
}

export function hasPartyCards() {
  return !!playerContainer().querySelector('.player-card:not(#manual-killer-card)');
}

function cardWithNickname(nickname) {
  const cards = playerContainer().querySelectorAll('.player-card[data-nickname]');
  return [...cards].find((card) => card.dataset.nickname === nickname) ?? null;
}

// The card of a slot: by its identifier, else by the old nickname, else by the new one.
export function findPlayerCard(index, oldNickname, newNickname) {
  return byId(`player-card-${index}`) ?? cardWithNickname(oldNickname) ?? cardWithNickname(newNickname);
}

// Shows a player in place of the card that showed oldNickname at that slot (appended
// when no such card is left) and keeps playersByNickname in step.
export function replacePlayerCard(oldNickname, player, index) {
  if (oldNickname !== player.nickname) state.playersByNickname.delete(oldNickname);
  state.playersByNickname.set(player.nickname, player);
  const fresh = renderPlayerCard(player, index);
  const old = findPlayerCard(index, oldNickname, player.nickname);
  if (old) old.replaceWith(fresh);
  else playerContainer().append(fresh);
}

// Empties the view to its no-players paragraph and forgets the party it showed.
export function showNoPlayers() {
  state.lobbyKeys = [];
  state.playersByNickname.clear();
  const text = state.currentEmptyMsg || 'No players detected.';
  playerContainer().replaceChildren(elementFrom(html`<p id="no-players-msg" class="muted">${text}</p>`));
}

// Puts the current no-players text into the paragraph, when the view shows it.
export function refreshNoPlayersText() {
  const paragraph = byId('no-players-msg');
  if (paragraph && state.currentEmptyMsg) paragraph.textContent = state.currentEmptyMsg;
}
