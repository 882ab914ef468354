import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, CONFIG } from './harness.mjs';
import { HOSTILE, player, review, game } from './fixtures.mjs';

const page = usePage();
// Breaks out of an attribute as well as out of text.
const NICK = `"'>${HOSTILE}`;

function occurrences(text, part = HOSTILE) {
  return text.split(part).length - 1;
}

test('texts from the application show as text everywhere, never as markup', async (t) => {
  const bad = review({ nickname: NICK, comment: HOSTILE, tags: `1,${HOSTILE}` });
  const s = await page.open(t, {
    handlers: {
      GetConfig: () => ({ ...CONFIG, my_nickname: HOSTILE }),
      CheckUpdate: () => ({ latest_version: HOSTILE, download_url: HOSTILE, release_notes: HOSTILE }),
      GetKillers: () => [HOSTILE],
      GetPlayer: () => player(NICK, { killer_reviews: [bad] }),
      GetGamesHistory: () => ({ games: [game({ killer: NICK, survivor_1: HOSTILE, reviews: [bad] })], total: 1 }),
      RescanPlayer: () => Promise.reject(new Error(HOSTILE)),
    },
  });
  await s.emit('lobby_detected', [player(NICK, { character: HOSTILE, survivor_reviews: [bad] })]);
  const card = s.page.locator('#player-card-0');
  assert.equal(await card.getAttribute('data-nickname'), NICK);
  assert.equal(await card.locator('.nickname-text').innerText(), NICK);
  assert.equal(await card.locator('.character-name').innerText(), HOSTILE);
  const item = await card.locator('.review-item').innerText();
  assert.equal(occurrences(item), 2, 'comment and unknown tag');
  assert.equal(occurrences(item, 'Team Player'), 1);

  await s.click('#player-card-0 [data-action="view-all-reviews"]');
  assert.equal(await s.text('#modal-player-name'), `Reviews for ${NICK} (Survivor)`);
  assert.equal(occurrences(await s.text('#modal-reviews-list')), 2);
  await s.click('#modal-close');

  await s.click('#rescan-btn-0');
  assert.deepEqual(await s.alerts(), [`Failed to rescan player: ${HOSTILE}`]);
  await s.closeAlerts();

  await s.emit('match_ended', []);
  assert.equal(await s.page.locator('#killer-character option').last().getAttribute('value'), HOSTILE);
  await s.page.fill('#killer-nickname', NICK);
  await s.click('#manual-killer-card .inline-nick-save');
  assert.equal(await s.text('#killer-display-nick'), NICK);
  assert.equal(occurrences(await s.text('#killer-fetched-reviews')), 2);

  await s.click('#nav-history');
  // Killer name, killer's comment and tag, first survivor's name.
  assert.equal(occurrences(await s.text('#history-container')), 4);
  await s.emit('banned', HOSTILE);
  assert.equal(await s.text('#display-nickname'), HOSTILE);
  assert.equal(await s.text('.update-notes'), HOSTILE);

  assert.equal(await s.page.locator('img').count(), 0);
  assert.equal(await s.page.locator('[onerror]').count(), 0);
  assert.deepEqual(await s.alerts(), [`BANNED: ${HOSTILE}`], 'no script of the texts ran');
  await s.assertClean();
});
