import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage } from './harness.mjs';
import { game, review } from './fixtures.mjs';

const page = usePage();

function historyOf(pages) {
  return (number) => pages[number] ?? { games: [], total: 25 };
}

test('history pages: 25 matches make three pages, the pager follows', async (t) => {
  const s = await page.open(t, { handlers: { GetGamesHistory: historyOf({ 1: { games: [game()], total: 25 }, 2: { games: [game()], total: 25 }, 3: { games: [game()], total: 25 } }) } });
  await s.click('#nav-history');
  const pager = async () => [
    await s.text('#hist-page-info'),
    await s.page.locator('#hist-prev-btn').isDisabled(),
    await s.page.locator('#hist-next-btn').isDisabled(),
  ];
  assert.deepEqual(await pager(), ['Page 1 of 3', true, false]);
  await s.click('#hist-next-btn');
  await s.click('#hist-next-btn');
  assert.deepEqual(await pager(), ['Page 3 of 3', false, true]);
  await s.click('#hist-prev-btn');
  assert.deepEqual(s.callsOf('GetGamesHistory'), [[1], [2], [3], [2]]);
  assert.deepEqual(await pager(), ['Page 2 of 3', false, false]);

  // Past the end: no games.
  s.handlers.GetGamesHistory = () => ({ games: null, total: 25 });
  await s.click('#hist-next-btn');
  assert.equal(await s.text('#history-container'), 'No history available.');
  assert.deepEqual(await pager(), ['Page 1 of 1', true, true]);
});

test('a total of 0 with matches still reads "of 1"; a failure keeps the pager', async (t) => {
  const s = await page.open(t, { handlers: { GetGamesHistory: () => ({ games: [game()], total: 0 }) } });
  await s.click('#nav-history');
  assert.equal(await s.text('#hist-page-info'), 'Page 1 of 1');

  s.handlers.GetGamesHistory = () => Promise.reject(new Error('api error: 503 - busy'));
  await s.click('#nav-history');
  assert.equal(await s.text('#history-container'), 'Error: api error: 503 - busy');
  assert.equal(await s.page.locator('.history-error').evaluate((e) => getComputedStyle(e).color), 'rgb(239, 68, 68)');
  assert.equal(await s.text('#hist-page-info'), 'Page 1 of 1');
  assert.ok(s.logs.some((log) => log.startsWith('Failed to load history:')));
});

test('each player of a match shows the review saved for that name, matched in any case', async (t) => {
  const match = game({
    killer: 'KillerMan',
    survivor_1: 'ALPHA',
    survivor_2: 'Empty',
    survivor_3: 'TWIN',
    survivor_4: 'twin',
    reviews: [
      review({ nickname: 'killerman', rating: 2, comment: 'Camped\nall game', tags: '14,99' }),
      review({ nickname: 'alpha', rating: 0, comment: '', tags: '' }),
      review({ nickname: 'Empty', rating: 5, comment: 'never shown' }),
      review({ nickname: 'twin', rating: 0, comment: 'first', tags: '' }),
      review({ nickname: 'TWIN', rating: 4, comment: 'second' }),
    ],
  });
  const s = await page.open(t, { handlers: { GetGamesHistory: () => ({ games: [match], total: 1 }) } });
  await s.click('#nav-history');
  const players = s.page.locator('.history-player');
  const shown = await players.evaluateAll((rows) =>
    rows.map((row) => [row.querySelector('strong').textContent, row.querySelector('.history-review')?.innerText ?? null]),
  );
  assert.deepEqual(shown, [
    ['KillerMan', '★ 2\nCamped\nall game\nCamper\n99'],
    ['ALPHA', null],
    ['Empty', null],
    ['TWIN', 'first'],
    ['twin', 'first'],
  ]);
  assert.equal(await s.page.locator('.history-date').innerText(), new Date('2026-12-10T20:15:00Z').toLocaleString('en-US'));
});
