import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage } from './harness.mjs';
import { player, review } from './fixtures.mjs';

const page = usePage();

// 21 survivor reviews: ratings cycle 5..1, every third one written from this device.
const reviews = Array.from({ length: 21 }, (_, i) =>
  review({ id: i + 1, rating: 5 - (i % 5), comment: `review ${i + 1}`, is_my_review: i % 3 === 0 }),
);

test('the reviews dialog pages through ten at a time and filters from page 1', async (t) => {
  const s = await page.open(t);
  const killerReviews = [review({ role: 'killer', rating: 1, is_my_review: false })];
  await s.emit('lobby_detected', [player('ALPHA', { survivor_reviews: reviews, killer_reviews: killerReviews })]);
  await s.click('#player-card-0 [data-action="view-all-reviews"]');
  const state = async () => [
    await s.text('#page-indicator'),
    await s.page.locator('#modal-reviews-list .review-item').count(),
    await s.page.locator('#btn-prev-page').isDisabled(),
    await s.page.locator('#btn-next-page').isDisabled(),
  ];
  assert.equal(await s.text('#modal-player-name'), 'Reviews for ALPHA (Survivor)');
  assert.ok(await s.page.locator('#reviews-modal').isVisible());
  assert.deepEqual(await state(), ['Page 1 of 3 (21 total)', 10, true, false]);
  await s.click('#btn-next-page');
  await s.click('#btn-next-page');
  assert.deepEqual(await state(), ['Page 3 of 3 (21 total)', 1, false, true]);
  assert.match(await s.text('#modal-reviews-list'), /review 21/);

  await s.click('#btn-prev-page');
  await s.page.check('#filter-mine');
  assert.deepEqual(await state(), ['Page 1 of 1 (7 total)', 7, true, true]);
  await s.page.selectOption('#filter-rating', '5');
  assert.deepEqual(await state(), ['Page 1 of 1 (2 total)', 2, true, true]);
  await s.page.selectOption('#filter-rating', '0');
  assert.deepEqual(await state(), ['Page 1 of 1 (7 total)', 7, true, true]);

  await s.click('#modal-close');
  assert.equal(await s.page.locator('#reviews-modal.hidden').count(), 1);
  // The filters stay for the next opening: the killer's one review is not the user's.
  await s.click('#player-card-0 .role-panel:last-child [data-action="view-all-reviews"]');
  assert.equal(await s.text('#modal-player-name'), 'Reviews for ALPHA (Killer)');
  assert.deepEqual(await state(), ['Page 1 of 1 (0 total)', 0, true, true]);
  assert.equal(await s.text('#modal-reviews-list'), 'No reviews match the filters.');
});
