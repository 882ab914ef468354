// Lobby updates: keeps the cards stable while the user types or has just corrected a slot.
import { byId, html, elementFrom } from './markup.js';
import { state, cardKey, isEditLocked } from './state.js';
import { playerContainer, hasPartyCards, findPlayerCard, replacePlayerCard, isTypingIn, showNoPlayers } from './party-view.js';
import { renderPlayerCard } from './player-card.js';
import { updateEndgameButton } from './toolbar.js';
import { resetMatchUi } from './match-end.js';
import { isReviewable } from './player-card.js';
import { loadMetBefore } from './met-before.js';

const MAX_PLAYERS = 4;

function sameKeys(a, b) {
  return a.length === b.length && a.every((key, i) => key === b[i]);
}

function nicknameOfKey(key) {
  return key.slice(0, key.indexOf('|'));
}

// Replaces only the cards whose key changed, leaving locked and focused cards alone.
function updateChangedCards(players, keys) {
  keys.forEach((key, index) => {
    const oldKey = state.lobbyKeys[index];
    if (key === oldKey) return;
    if (isEditLocked(index)) {
      console.log(`Skipping lobby update for index ${index} — nickname recently edited.`);
      return;
    }
    const oldNickname = nicknameOfKey(oldKey);
    if (isTypingIn(findPlayerCard(index, oldNickname, players[index].nickname))) {
      console.log(`User is editing player card at index ${index}, skipping that card update.`);
      return;
    }
    replacePlayerCard(oldNickname, players[index], index);
    state.lobbyKeys[index] = key;
  });
}

function redrawAll(players, keys) {
  if (isTypingIn(playerContainer())) {
    console.log('User is editing an input, skipping full re-render to prevent interruption.');
    return;
  }
  if (players.length === 0) {
    showNoPlayers();
  } else {
    state.lobbyKeys = keys;
    state.playersByNickname.clear();
    playerContainer().replaceChildren(
      ...players.map((player, index) => {
        state.playersByNickname.set(player.nickname, player);
        return renderPlayerCard(player, index);
      }),
    );
  }
  updateEndgameButton();
}

// Handles a "lobby_detected" list of FrontendPlayer.
export function showLobby(list) {
  resetMatchUi();
  const players = (Array.isArray(list) ? list : [])
    .slice(0, MAX_PLAYERS)
    .filter((player) => player && player.nickname);
  const keys = players.map(cardKey);
  if (keys.length > 0 && sameKeys(keys, state.lobbyKeys)) {
    console.log('Lobby composition unchanged, skipping re-render to prevent typing interruption.');
    return;
  }
  if (keys.length > 0 && keys.length === state.lobbyKeys.length && hasPartyCards()) {
    updateChangedCards(players, keys);
    updateEndgameButton();
  } else {
    redrawAll(players, keys);
  }
  loadMetBefore(players.filter(isReviewable).map((player) => player.nickname));
}

// Handles "banned": the notice replaces the cards until a later lobby redraws them.
export function showBanNotice(text) {
  alert(`BANNED: ${text}`);
  playerContainer().replaceChildren(
    elementFrom(html`<div class="ban-notice"><h3>ACCOUNT SUSPENDED</h3><p>${text}</p></div>`),
  );
  byId('btn-refresh-party').hidden = true;
}
