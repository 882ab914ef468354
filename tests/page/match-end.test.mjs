import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, KILLERS, deferred } from './harness.mjs';
import { lobby, player, review } from './fixtures.mjs';

const page = usePage();

async function endMatch(s, players = lobby()) {
  await s.emit('lobby_detected', players);
  await s.emit('status', 'Match ended! Unlocking forms...');
  await s.emit('match_ended', players.map((p) => p.nickname));
}

// Fills one review form: stars, comment and tags by label.
async function fillForm(form, { stars = 0, comment = '', tags = [] }) {
  if (stars) await form.locator('.star').nth(stars - 1).click();
  if (comment) await form.locator('.comment-input').fill(comment);
  for (const tag of tags) await form.locator('.tag-pill', { hasText: tag }).click();
}

const survivorForm = (s, index) => s.page.locator(`#player-card-${index} .survivor-review-inputs`);
const killerForm = (s) => s.page.locator('#manual-killer-card .add-review-form');

test('the match end opens forms on reviewable cards and a killer card, once', async (t) => {
  const s = await page.open(t);
  await endMatch(s);
  assert.deepEqual(
    await s.page.$$eval('.survivor-review-inputs', (forms) => forms.map((f) => [f.dataset.nickname, f.hidden])),
    [['ALPHA', false], ['BRAVO', false]],
    'no form for the own or the anonymous card',
  );
  assert.equal(await survivorForm(s, 0).locator('.tag-pill').count(), 11);
  assert.deepEqual(
    await s.page.$$eval('#killer-character option', (options) => options.map((o) => o.value)),
    ['', ...KILLERS],
  );
  assert.deepEqual(await s.page.locator('#killer-tags .tag-pill').allInnerTexts(), ['Fair Killer', 'Tunneler', 'Camper', 'Proxy Camper', 'Slugger']);
  assert.ok(await s.page.locator('#save-match-container').isVisible());
  assert.ok(await s.page.locator('#btn-check-endgame').isHidden());

  await s.page.fill('#killer-nickname', 'KEEP ME');
  await s.emit('match_ended', []);
  assert.equal(await s.page.locator('#manual-killer-card').count(), 1);
  assert.equal(await s.page.inputValue('#killer-nickname'), 'KEEP ME');

  await s.emit('match_reset', null);
  assert.equal(await s.page.locator('#manual-killer-card').count(), 0);
  assert.ok(await s.page.locator('#save-match-container').isHidden());
  assert.ok(await survivorForm(s, 0).isHidden());
  assert.ok(await s.page.locator('#btn-check-endgame').isVisible());
});

test('stars and tags: a lower star lowers the rating, pills toggle', async (t) => {
  const s = await page.open(t);
  await endMatch(s);
  const stars = survivorForm(s, 0).locator('.star-rating');
  await stars.locator('.star').nth(3).click();
  await stars.locator('.star').nth(1).click();
  assert.equal(await stars.getAttribute('data-rating'), '2');
  assert.equal(await stars.locator('.star.active').count(), 2);
  const pill = survivorForm(s, 0).locator('.tag-pill').first();
  await pill.click();
  await pill.click();
  assert.doesNotMatch(await pill.getAttribute('class'), /selected/);
});

test('the killer nickname is confirmed, shows its reviews and can be edited again', async (t) => {
  const known = player('KILLERMAN', {
    killer_reviews: [review({ rating: 2, comment: 'Tunneled' }), review({ rating: 4, comment: 'Mine', is_my_review: true })],
  });
  const s = await page.open(t, { handlers: { GetPlayer: (nick) => (nick === 'KILLERMAN' ? known : player(nick)) } });
  await endMatch(s);
  await s.click('#manual-killer-card .inline-nick-save');
  assert.deepEqual(await s.alerts(), ['Please enter a Killer nickname']);
  await s.closeAlerts();

  await s.page.fill('#killer-nickname', ' KILLERMAN ');
  await s.page.selectOption('#killer-character', 'THE NURSE');
  await s.page.press('#killer-nickname', 'Enter');
  await s.settle();
  assert.deepEqual(s.callsOf('GetPlayer'), [['KILLERMAN']]);
  assert.ok(await s.page.locator('#killer-name-edit').isHidden());
  assert.equal(await s.text('#killer-display-nick'), 'KILLERMAN');
  assert.equal(await s.text('#killer-display-char'), '(THE NURSE)');
  assert.match(await s.text('#killer-fetched-reviews'), /★ 4 \(My review\)[\s\S]*Mine/);

  await s.click('#manual-killer-card [data-action="edit-killer-nickname"]');
  assert.ok(await s.page.locator('#killer-name-edit').isVisible());
  assert.equal(await s.page.inputValue('#killer-nickname'), ' KILLERMAN ');
  await s.page.fill('#killer-nickname', 'NEWBIE');
  await s.click('#manual-killer-card .inline-nick-save');
  assert.equal(await s.text('#killer-fetched-reviews'), 'No reviews yet.');
});

test('a comment or tags without stars blocks saving; the last such form names the message', async (t) => {
  const s = await page.open(t);
  await endMatch(s);
  const cases = [
    { fill: async () => {
        await fillForm(survivorForm(s, 0), { comment: 'nice' });
        await fillForm(survivorForm(s, 1), { tags: ['Troll'] });
      },
      message: 'Please provide a rating (1-5) for player BRAVO since you left a review or tags.' },
    { fill: () => fillForm(killerForm(s), { comment: 'camper' }),
      message: 'Please provide a rating (1-5) for the Killer since you left a review or tags.' },
  ];
  for (const c of cases) {
    await c.fill();
    await s.click('#btn-save-match');
    assert.deepEqual(await s.alerts(), [c.message]);
    await s.closeAlerts();
    assert.equal(await s.text('#btn-save-match'), 'Save Game');
    assert.ok(await s.page.locator('#btn-save-match').isEnabled());
  }
  assert.equal(s.callsOf('SaveMatchWithReviews').length, 0);
});

test('Save Game sends every form, then empties the view after two seconds', async (t) => {
  const answer = deferred();
  const s = await page.open(t, { clock: true, handlers: { SaveMatchWithReviews: () => answer.promise, GetPlayer: (n) => player(n) } });
  await endMatch(s);
  await fillForm(survivorForm(s, 0), { stars: 4, comment: '  Great teammate  ', tags: ['Bodyguard', 'Team Player'] });
  await fillForm(killerForm(s), { stars: 1, tags: ['Slugger', 'Tunneler'] });
  await s.page.fill('#killer-nickname', ' KILLERMAN ');
  await s.page.selectOption('#killer-character', 'THE WRAITH');

  await s.page.click('#btn-save-match');
  assert.equal(await s.text('#btn-save-match'), 'Saving...');
  assert.deepEqual(s.callsOf('SaveMatchWithReviews'), [[
    'KILLERMAN',
    'THE WRAITH',
    [
      { nickname: 'ALPHA', rating: 4, comment: 'Great teammate', tags: '1,4' },
      { nickname: 'BRAVO', rating: 0, comment: '', tags: '' },
    ],
    { nickname: 'KILLERMAN', rating: 1, comment: '', tags: '13,16' },
  ]]);

  answer.resolve(null);
  await s.settle();
  assert.ok(await s.page.locator('#save-match-status.visible').isVisible());
  assert.equal(await s.text('#btn-save-match'), 'Saved');
  assert.ok(await s.page.locator('#btn-save-match').isDisabled());
  assert.equal(await s.page.locator('.player-card').count(), 5, 'the forms stay for the notice');

  await s.page.clock.runFor(2000);
  assert.equal(await s.text('#no-players-msg'), 'No players detected. Press Alt+N in lobby.');
  assert.ok(await s.page.locator('#save-match-container').isHidden());
  assert.equal(await s.page.locator('#save-match-status.visible').count(), 0);
  assert.ok(await s.page.locator('#btn-check-endgame').isHidden());
  // The party is forgotten: the same players show again on the next scan.
  await s.emit('lobby_detected', lobby());
  assert.equal(await s.page.locator('.player-card').count(), 4);
});

test('a failed save alerts and keeps the forms; without a killer nickname the killer is sent empty', async (t) => {
  const s = await page.open(t, { handlers: { SaveMatchWithReviews: () => Promise.reject(new Error('Hardware ID banned')) } });
  await endMatch(s, [player('ALPHA')]);
  await fillForm(survivorForm(s, 0), { stars: 5, comment: 'kept' });
  await s.click('#btn-save-match');
  assert.deepEqual(await s.alerts(), ['Error saving match: Hardware ID banned']);
  assert.equal(await survivorForm(s, 0).locator('.comment-input').inputValue(), 'kept');
  assert.equal(await s.text('#btn-save-match'), 'Save Game');
  assert.ok(await s.page.locator('#btn-save-match').isEnabled());
  assert.deepEqual(s.callsOf('SaveMatchWithReviews')[0].slice(0, 2), ['', '']);
  assert.deepEqual(s.callsOf('SaveMatchWithReviews')[0][3], { nickname: '', rating: 0, comment: '', tags: '' });
});
