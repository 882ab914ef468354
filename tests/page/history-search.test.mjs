import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage } from './harness.mjs';
import { game, HOSTILE } from './fixtures.mjs';

const page = usePage();

test('history search asks the service for matches with a nickname, paged, and clearing it lists all', async (t) => {
  const s = await page.open(t, {
    handlers: {
      GetGamesHistory: () => ({ games: [game(), game({ id: 2 })], total: 2 }),
      SearchGamesHistory: (nickname, number) => ({ games: [game({ id: number, killer: `K${number}` })], total: 12 }),
    },
  });
  await s.click('#nav-history');
  await s.page.fill('#history-search', '  alpha ');
  await s.page.press('#history-search', 'Enter');
  await s.settle();
  assert.deepEqual(s.callsOf('SearchGamesHistory'), [['alpha', 1]]);
  assert.equal(await s.text('#hist-page-info'), 'Page 1 of 2');
  await s.click('#hist-next-btn');
  assert.deepEqual(s.callsOf('SearchGamesHistory').at(-1), ['alpha', 2]);
  assert.match(await s.text('#history-container'), /K2/);
  assert.equal(await s.page.locator('#hist-next-btn').isDisabled(), true);

  // The search stays when the view is opened again; an empty field lists every match.
  await s.click('#nav-party');
  await s.click('#nav-history');
  assert.deepEqual(s.callsOf('SearchGamesHistory').at(-1), ['alpha', 1]);
  await s.page.fill('#history-search', '');
  await s.click('#history-search-btn');
  assert.deepEqual(s.callsOf('GetGamesHistory'), [[1], [1]]);
  assert.equal(await s.page.locator('.history-item').count(), 2);
  await s.assertClean();
});

test('a search without matches says so, as text', async (t) => {
  const s = await page.open(t, {
    handlers: { GetGamesHistory: () => ({ games: [game()], total: 1 }), SearchGamesHistory: () => ({ games: [], total: 0 }) },
  });
  await s.click('#nav-history');
  await s.page.fill('#history-search', HOSTILE);
  await s.click('#history-search-btn');
  assert.equal(await s.text('#history-container'), `No matches with a player named like “${HOSTILE}”.`);
  assert.equal(await s.page.locator('#history-container img').count(), 0);
  await s.assertClean();
});
