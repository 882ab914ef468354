// Page-wide state shared by the views, held for the life of the page.
import { defaultHotkey } from './build-config.js';

export const state = {
  myNickname: '',
  currentMode: 'hotkey',
  killerNames: [],
  isPartySaved: false,
  matchEnded: false,
  // FrontendPlayer shown on each card, by nickname.
  playersByNickname: new Map(),
  // One key per card, in card order: nickname, "|", character.
  lobbyKeys: [],
  // Nickname -> this device's matches with the player (null: never met), as asked.
  metBefore: new Map(),
  // Slot index -> time (ms since the epoch) until which scans leave that card alone.
  editLocks: new Map(),
  // The party view's no-players text lives on the global object.
  get currentEmptyMsg() {
    return window.currentEmptyMsg;
  },
  set currentEmptyMsg(text) {
    window.currentEmptyMsg = text;
  },
};

const EDIT_LOCK_MS = 60000;

export function emptyMessageFor(mode, hotkey) {
  if (mode === 'auto') return 'No players detected. Waiting for Auto-detect in lobby...';
  return `No players detected. Press ${hotkey || defaultHotkey} in lobby.`;
}

export function cardKey(player) {
  return `${player.nickname}|${player.character ?? ''}`;
}

export function lockSlotEdits(index) {
  state.editLocks.set(index, Date.now() + EDIT_LOCK_MS);
}

export function isEditLocked(index) {
  const until = state.editLocks.get(index);
  return until !== undefined && Date.now() < until;
}

export function clearEditLocks() {
  state.editLocks.clear();
}
