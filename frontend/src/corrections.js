// Corrections of one card: fixing a misread nickname and rescanning the slot.
import { byId } from './markup.js';
import { state, lockSlotEdits } from './state.js';
import { call, errorText } from './native.js';
import { replacePlayerCard } from './party-view.js';
import { isAnonymousName, isReviewable } from './player-card.js';
import { loadMetBefore } from './met-before.js';

export function slotIndexOf(card) {
  return Number.parseInt(card.dataset.index, 10);
}

function showNameLine(card, editing) {
  card.querySelector('.name-display').hidden = editing;
  card.querySelector('.name-edit').hidden = !editing;
}

export function toggleEditNickname(card) {
  showNameLine(card, true);
  card.querySelector('.inline-nick-input').focus();
}

async function correctedPlayer(oldPlayer, newNickname) {
  const info = await call('GetPlayer', newNickname);
  const character = oldPlayer?.character ?? '';
  return {
    nickname: newNickname,
    avg_rating_killer: info.avg_rating_killer,
    avg_rating_survivor: info.avg_rating_survivor,
    killer_reviews: info.killer_reviews,
    survivor_reviews: info.survivor_reviews,
    character,
    is_anonymous: isAnonymousName(character, newNickname),
  };
}

export async function saveEditedNickname(card, index) {
  await correctNickname(card, index, card.querySelector('.inline-nick-input').value.trim());
}

// One click on a look-alike candidate: the name read becomes that player, as a correction.
export async function acceptCandidate(card, index, candidate) {
  await correctNickname(card, index, candidate);
}

async function correctNickname(card, index, newNickname) {
  // A look-alike match shows the known player's name; the correction is of the name read.
  const shownNickname = card.dataset.nickname;
  const oldNickname = card.dataset.readAs || shownNickname;
  if (!newNickname || newNickname.toLowerCase() === oldNickname.toLowerCase()) {
    showNameLine(card, false);
    return;
  }
  try {
    const player = await correctedPlayer(state.playersByNickname.get(shownNickname), newNickname);
    await call('UpdatePlayerNickname', index, oldNickname, newNickname);
    lockSlotEdits(index);
    const position = state.lobbyKeys.findIndex((key) => key.startsWith(`${shownNickname}|`));
    if (position >= 0) state.lobbyKeys[position] = `${newNickname}|${player.character}`;
    replacePlayerCard(shownNickname, player, index);
    if (isReviewable(player)) loadMetBefore([player.nickname]);
  } catch (err) {
    alert(`Failed to fetch corrected player: ${errorText(err)}`);
  }
}

export async function rescanPlayer(nickname, index) {
  const button = byId(`rescan-btn-${index}`);
  button.disabled = true;
  button.textContent = '⟳...';
  try {
    const player = await call('RescanPlayer', index);
    replacePlayerCard(nickname, player, index);
    if (isReviewable(player)) loadMetBefore([player.nickname]);
  } catch (err) {
    alert(`Failed to rescan player: ${errorText(err)}`);
  } finally {
    button.disabled = false;
    button.textContent = '⟳';
  }
}
