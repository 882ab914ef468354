import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, deferred } from './harness.mjs';
import { lobby, player, review, HOSTILE } from './fixtures.mjs';

const page = usePage();

const MET = {
  ALPHA: {
    matches: 3, last_played_at: '2026-12-01T18:30:00Z',
    my_last_review: review({ nickname: 'ALPHA', rating: 2, comment: 'tunneler', is_my_review: true, role: 'killer', tags: '13' }),
  },
  BRAVO: { matches: 1, last_played_at: '2026-11-20T10:00:00Z', my_last_review: null },
  CHARLIE: { matches: 2, last_played_at: '2026-11-21T10:00:00Z', my_last_review: review({ rating: 1, comment: '', tags: '8,11' }) },
};

function metLines(s) {
  return s.page.$$eval('.player-card', (cards) =>
    cards.map((card) => {
      const line = card.querySelector('.met-before');
      return line && !line.hidden ? line.textContent : null;
    }),
  );
}

test('every reviewable card says whether and how the user played with that player', async (t) => {
  const s = await page.open(t, { handlers: { GetMetBefore: () => MET } });
  await s.emit('lobby_detected', lobby());
  // Only the players the user can review are asked for: not the user, not anonymous.
  assert.deepEqual(s.callsOf('GetMetBefore'), [[['ALPHA', 'BRAVO']]]);
  assert.deepEqual(await metLines(s), [
    "Played together 3× · last 1 Dec · you gave ★2 'tunneler'",
    'Played together 1× · last 20 Nov',
    null,
    null,
  ]);

  // A changed slot asks only for the new player; known answers are kept.
  const changed = lobby();
  changed[1] = player('CHARLIE');
  await s.emit('lobby_detected', changed);
  assert.deepEqual(s.callsOf('GetMetBefore').at(-1), [['CHARLIE']]);
  assert.deepEqual((await metLines(s)).slice(0, 2), [
    "Played together 3× · last 1 Dec · you gave ★2 'tunneler'",
    'Played together 2× · last 21 Nov · you gave ★1 (Doing Nothing, Rage Quitter)',
  ]);
  await s.assertClean();
});

test('a player never met reads as a first match; a failed answer shows nothing', async (t) => {
  const s = await page.open(t, { handlers: { GetMetBefore: () => ({ [HOSTILE]: null }) } });
  await s.emit('lobby_detected', [player(HOSTILE)]);
  assert.deepEqual(await metLines(s), ['First match together']);

  s.handlers.GetMetBefore = () => {
    throw new Error('Review service unreachable');
  };
  await s.emit('lobby_detected', [player('DELTA')]);
  assert.deepEqual(await metLines(s), [null]);
  assert.ok(s.logs.some((line) => line.startsWith('Failed to load met-before:')));
  await s.assertClean();
});

test('an answer that comes after the lobby changed fills only the cards that still show its players', async (t) => {
  const held = deferred();
  const s = await page.open(t, { handlers: { GetMetBefore: () => held.promise } });
  await s.emit('lobby_detected', [player('ALPHA')]);
  s.handlers.GetMetBefore = () => ({});
  await s.emit('lobby_detected', [player('ECHO'), player('BRAVO')]);
  held.resolve({ ALPHA: MET.ALPHA });
  await s.settle();
  assert.deepEqual(await metLines(s), ['First match together', 'First match together']);
  await s.assertClean();
});

test('the match-end forms show the rating the user gave last time, the killer\'s too', async (t) => {
  const s = await page.open(t, {
    handlers: {
      GetMetBefore: (nicknames) => Object.fromEntries(nicknames.filter((n) => MET[n] || n === 'KILLERMAN').map((n) => [n, MET[n] ?? MET.ALPHA])),
      GetPlayer: (nickname) => player(nickname),
    },
  });
  await s.emit('lobby_detected', lobby());
  await s.emit('match_ended', ['ALPHA', 'BRAVO']);
  const lines = await s.page.$$eval('.survivor-review-inputs', (forms) =>
    forms.map((form) => {
      const line = form.querySelector('.last-given');
      return line.hidden ? null : line.textContent;
    }),
  );
  assert.deepEqual(lines, ["Last time you gave ★2 'tunneler'", null]);

  await s.page.fill('#killer-nickname', 'KILLERMAN');
  await s.click('#manual-killer-card [data-action="save-killer-nickname"]');
  assert.equal(await s.text('#killer-last-given'), "Last time you gave ★2 'tunneler'");
  await s.assertClean();
});
