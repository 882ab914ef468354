// Every view and overlay checked by axe-core against WCAG 2.1 A and AA, and the controls
// that only a pointer could reach before used with the keyboard alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, VERSION } from './harness.mjs';
import { lobby, game, review, player } from './fixtures.mjs';

const page = usePage();

test('axe-core finds nothing on any view or overlay', async (t) => {
  const s = await page.open(t, {
    handlers: {
      GetGamesHistory: () => ({ games: [game({ reviews: [review({ nickname: 'ALPHA', tags: '1,4' })] })], total: 12 }),
      GetMetBefore: () => ({ ALPHA: { matches: 3, last_played_at: '2026-12-01T18:30:00Z', my_last_review: review({ rating: 2, comment: 'tunneler' }) } }),
      CheckUpdate: () => ({ latest_version: '9.9.9', download_url: 'https://127.0.0.1:1/q', release_notes: 'Faster scans' }),
      GetPlayer: (nickname) => player(nickname),
    },
  });
  await s.assertAccessible('the empty Party view with the update banner');

  await s.emit('status', 'Running OCR...');
  await s.emit('status', 'Capture error: game window not found');
  await s.emit('lobby_detected', lobby());
  await s.emit('player_flagged', { nickname: 'ALPHA', reason: "you rated them ★2 'tunneler'" });
  await s.assertAccessible('the Party view with cards, an error and an alert');

  await s.emit('match_ended', []);
  await s.page.fill('#killer-nickname', 'KILLERMAN');
  await s.click('#manual-killer-card [data-action="save-killer-nickname"]');
  await s.assertAccessible('the match-end forms');

  await s.click('#player-card-0 [data-action="view-all-reviews"]');
  await s.assertAccessible('the reviews dialog');
  await s.click('#modal-close');

  await s.click('#nav-history');
  await s.assertAccessible('the History view');
  await s.click('#nav-settings');
  await s.assertAccessible('the Settings view');
  await s.page.evaluate(() => alert('Saved'));
  await s.assertAccessible('the alert dialog');
  await s.assertClean();
});

// Tab order of the focusable elements inside a selector, as their accessible names.
async function focusNames(s, steps) {
  const names = [];
  for (let i = 0; i < steps; i++) {
    await s.page.keyboard.press('Tab');
    names.push(await s.page.evaluate(() => {
      const el = document.activeElement;
      return el?.getAttribute('aria-label') || el?.title || el?.textContent.trim() || el?.id;
    }));
  }
  return names;
}

test('the keyboard reaches every control, stars and tags included, with a visible focus', async (t) => {
  const s = await page.open(t, { handlers: { SaveMatchWithReviews: () => null, GetPlayer: (n) => player(n) } });
  const names = await focusNames(s, 4);
  assert.deepEqual(names, ['Party', 'History', 'Settings', 'Refresh Party']);
  const outline = await s.page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
  assert.notEqual(outline, 'none', 'the focused control shows where the focus is');

  await s.emit('lobby_detected', lobby());
  // The reviews dialog closes with Escape and gives the focus back.
  await s.page.focus('#player-card-0 [data-action="view-all-reviews"]');
  await s.page.keyboard.press('Enter');
  assert.equal(await s.page.evaluate(() => document.activeElement.id), 'modal-close');
  await s.page.keyboard.press('Escape');
  assert.ok(await s.page.locator('#reviews-modal').evaluate((m) => m.classList.contains('hidden')));
  assert.equal(await s.page.evaluate(() => document.activeElement.dataset.action), 'view-all-reviews');
  await s.emit('match_ended', []);
  // The card's own buttons show when the card holds the focus.
  await s.page.focus('#player-card-0 [data-action="edit-nickname"]');
  assert.ok(await s.page.locator('#player-card-0 [data-action="edit-nickname"]').evaluate((b) => {
    document.getAnimations().forEach((animation) => animation.finish());
    return getComputedStyle(b).opacity === '1';
  }));
  // Stars: Tab to the third, Enter gives three stars and says so.
  await s.page.focus('#player-card-0 .star[data-value="3"]');
  await s.page.keyboard.press('Enter');
  const stars = s.page.locator('#player-card-0 .star-rating');
  assert.equal(await stars.getAttribute('data-rating'), '3');
  assert.deepEqual(await stars.locator('.star').evaluateAll((all) => all.map((b) => b.getAttribute('aria-pressed'))),
    ['true', 'true', 'true', 'false', 'false']);
  await s.page.keyboard.press('Tab');
  await s.page.keyboard.press('Shift+Tab');
  await s.page.keyboard.press('Space');
  assert.equal(await stars.getAttribute('data-rating'), '3', 'Space on the focused star gives the same');
  // Tags: Space toggles the focused pill and says whether it is chosen.
  const pill = s.page.locator('#player-card-0 .tag-pill[data-id="4"]');
  await pill.focus();
  await s.page.keyboard.press('Space');
  assert.equal(await pill.getAttribute('aria-pressed'), 'true');
  await s.page.keyboard.press('Enter');
  assert.equal(await pill.getAttribute('aria-pressed'), 'false');
  await s.page.keyboard.press('Space');

  await s.page.focus('#btn-save-match');
  await s.page.keyboard.press('Enter');
  await s.settle();
  const [, , survivors] = s.callsOf('SaveMatchWithReviews')[0];
  assert.deepEqual(survivors[0], { nickname: 'ALPHA', rating: 3, comment: '', tags: '4' });

  assert.match(await s.text('#status-text'), new RegExp(`v${VERSION.replace(/\./g, '\\.')}`));
  await s.assertClean();
});
