import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, CONFIG, deferred } from './harness.mjs';
import { lobby, player, review } from './fixtures.mjs';

const page = usePage();

// Marks every card so a test can tell a kept card from a redrawn one.
async function tagCards(s) {
  await s.page.$$eval('.player-card', (cards) => cards.forEach((card, i) => (card.__mark = `kept-${i}`)));
}
function cardMarks(s) {
  return s.page.$$eval('.player-card', (cards) => cards.map((card) => card.__mark ?? 'new'));
}
function nicknames(s) {
  return s.page.$$eval('.player-card', (cards) => cards.map((card) => card.dataset.nickname));
}

test('a lobby shows rated, unknown, own and anonymous players as cards', async (t) => {
  const s = await page.open(t);
  await s.emit('lobby_detected', lobby());
  assert.deepEqual(await nicknames(s), ['ALPHA', 'BRAVO', 'MEMYSELF', 'JAKE PARK']);
  const alpha = s.page.locator('#player-card-0');
  assert.deepEqual(await alpha.locator('.rating-pill').allInnerTexts(), ['★ 4.3', '★ 3.0']);
  assert.match(await alpha.locator('.role-panel').first().innerText(), /★ 5 \(My review\)[\s\S]*Mine[\s\S]*Gen Jockey[\s\S]*View all \(2\)/);
  assert.match(await alpha.locator('.role-panel').last().innerText(), /★ 3 \(Latest\)[\s\S]*Camped a bit[\s\S]*Camper/);
  assert.equal(await alpha.locator('.character-name').innerText(), 'MEG THOMAS');

  const bravo = s.page.locator('#player-card-1');
  assert.deepEqual(await bravo.locator('.rating-pill').allInnerTexts(), ['★ -', '★ -']);
  assert.equal(await bravo.locator('.character-name').count(), 0, 'UNKNOWN is not shown');
  assert.deepEqual(await bravo.locator('.reviews-list').allInnerTexts(), ['No reviews yet.', 'No reviews yet.']);

  const own = s.page.locator('#player-card-2');
  assert.match(await own.innerText(), /This is your character\. Reviews disabled\./);
  assert.equal(await own.locator('.edit-nick-btn, .role-panel, .add-review-form').count(), 0);

  const anonymous = s.page.locator('#player-card-3');
  assert.match(await anonymous.innerText(), /Anonymous Player\s+Anonymous mode\. Reviews disabled\./);
  assert.equal(await anonymous.locator('.role-panel, .add-review-form').count(), 0);
  assert.equal(await anonymous.locator('[data-action="rescan-player"]').count(), 1);

  assert.ok(await s.page.locator('#btn-check-endgame').isVisible());
  await s.assertClean();
});

test('a lobby keeps its first four entries and drops those without a nickname', async (t) => {
  const s = await page.open(t);
  const six = ['A', '', 'C', 'D', 'E', 'F'].map((nick) => player(nick));
  await s.emit('lobby_detected', six);
  assert.deepEqual(await nicknames(s), ['A', 'C', 'D']);
  await s.emit('lobby_detected', null);
  assert.equal(await s.text('#no-players-msg'), 'No players detected. Press Alt+N in lobby.');
});

test('scans leave cards alone while the user types: unchanged skip, partial update, deferred redraw', async (t) => {
  const s = await page.open(t);
  await s.emit('lobby_detected', lobby());
  await tagCards(s);
  await s.page.click('#player-card-0 [data-action="edit-nickname"]');
  await s.page.keyboard.press('End');
  await s.page.keyboard.type('X');

  await s.emit('lobby_detected', lobby());
  assert.deepEqual(await cardMarks(s), ['kept-0', 'kept-1', 'kept-2', 'kept-3']);
  assert.ok(s.logs.includes('Lobby composition unchanged, skipping re-render to prevent typing interruption.'));

  // One changed slot while the user types in another: only that card is new.
  const changed = lobby();
  changed[1] = player('BRAVO2');
  await s.emit('lobby_detected', changed);
  assert.deepEqual(await cardMarks(s), ['kept-0', 'new', 'kept-2', 'kept-3']);
  assert.equal(await s.page.inputValue('#player-card-0 .inline-nick-input'), 'ALPHAX');

  // A change in the card being typed in waits.
  changed[0] = player('ALPHA2');
  await s.emit('lobby_detected', changed);
  assert.equal(await s.page.locator('#player-card-0').getAttribute('data-nickname'), 'ALPHA');
  assert.ok(s.logs.includes('User is editing player card at index 0, skipping that card update.'));

  // A different count needs a full redraw, which waits for the field to lose the focus.
  await s.emit('lobby_detected', changed.slice(0, 3));
  assert.equal(await s.page.locator('.player-card').count(), 4);
  assert.ok(s.logs.includes('User is editing an input, skipping full re-render to prevent interruption.'));
  await s.page.locator('#player-card-0 .inline-nick-input').blur();
  await s.emit('lobby_detected', changed.slice(0, 3));
  assert.deepEqual(await nicknames(s), ['ALPHA2', 'BRAVO2', 'MEMYSELF']);
  await s.assertClean();
});

test('a corrected nickname updates the card and is protected from scans for 60 seconds', async (t) => {
  const fetched = player('BRAVO', { avg_rating_survivor: 2, survivor_reviews: [review({ nickname: 'BRAVO', rating: 2 })], character: '' });
  const s = await page.open(t, { clock: true, handlers: { GetPlayer: () => fetched, UpdatePlayerNickname: () => null } });
  const scan = lobby();
  scan[1] = player('BRAV0', { character: 'NEA KARLSSON' });
  await s.emit('lobby_detected', scan);

  await s.page.click('#player-card-1 [data-action="edit-nickname"]');
  await s.page.fill('#player-card-1 .inline-nick-input', '  BRAVO ');
  await s.page.press('#player-card-1 .inline-nick-input', 'Enter');
  await s.settle();
  const corrections = s.calls.filter((c) => c.name !== 'GetMetBefore');
  assert.deepEqual(corrections.slice(-2).map((c) => [c.name, c.args]), [
    ['GetPlayer', ['BRAVO']],
    ['UpdatePlayerNickname', [1, 'BRAV0', 'BRAVO']],
  ]);
  assert.deepEqual(s.callsOf('GetMetBefore').at(-1), [['BRAVO']], 'the corrected player is asked for');
  const card = s.page.locator('#player-card-1');
  assert.equal(await card.getAttribute('data-nickname'), 'BRAVO');
  assert.equal(await card.locator('.character-name').innerText(), 'NEA KARLSSON', 'the old character stays');
  assert.equal(await card.locator('.rating-pill').first().innerText(), '★ 2.0');

  // The scan still reads the old nickname: within 60 s the corrected card stays.
  const rescanned = lobby();
  rescanned[1] = player('BRAV8', { character: 'NEA KARLSSON' });
  await s.emit('lobby_detected', rescanned);
  assert.equal(await card.getAttribute('data-nickname'), 'BRAVO');
  assert.ok(s.logs.includes('Skipping lobby update for index 1 — nickname recently edited.'));
  await s.page.clock.runFor(60001);
  await s.emit('lobby_detected', rescanned);
  assert.equal(await card.getAttribute('data-nickname'), 'BRAV8');
});

test('a look-alike match shows the name read; one click on a candidate corrects the name read', async (t) => {
  const fetched = player('C0LDBLOOD', { avg_rating_survivor: 3, character: '' });
  const s = await page.open(t, { handlers: { GetPlayer: () => fetched, UpdatePlayerNickname: () => null } });
  const scan = lobby();
  scan[1] = player('COLDBLOOD', { character: 'NEA KARLSSON', read_as: 'COLDBL0OD', ambiguous: true, candidates: ['C0LDBLOOD', '<b>x</b>'] });
  scan[2] = player('IRON_IL', { character: 'ADA WONG', read_as: 'IRON_!!' });
  await s.emit('lobby_detected', scan);

  const card = s.page.locator('#player-card-1');
  assert.equal(await card.locator('.read-as').innerText(), 'read as COLDBL0OD');
  assert.deepEqual(await card.locator('.candidate-btn').allInnerTexts(), ['C0LDBLOOD', '<b>x</b>']);
  assert.equal(await s.page.locator('#player-card-2 .read-as').innerText(), 'read as IRON_!!');
  assert.equal(await s.page.locator('#player-card-2 .candidate-btn').count(), 0, 'one match has no candidates');
  assert.equal(await s.page.locator('#player-card-0 .read-as').count(), 0, 'an exact match shows no mark');

  await card.locator('.candidate-btn').first().click();
  await s.settle();
  const corrections = s.calls.filter((c) => c.name !== 'GetMetBefore');
  assert.deepEqual(corrections.slice(-2).map((c) => [c.name, c.args]), [
    ['GetPlayer', ['C0LDBLOOD']],
    ['UpdatePlayerNickname', [1, 'COLDBL0OD', 'C0LDBLOOD']],
  ]);
  assert.deepEqual(s.callsOf('GetMetBefore').at(-1), [['C0LDBLOOD']], 'the chosen player is asked for');
  const corrected = s.page.locator('#player-card-1');
  assert.equal(await corrected.getAttribute('data-nickname'), 'C0LDBLOOD');
  assert.equal(await corrected.locator('.read-as').count(), 0);
  assert.equal(await corrected.locator('.character-name').innerText(), 'NEA KARLSSON', 'the old character stays');
  await s.assertClean();
});

test('correction edge cases: same nickname closes the editor, anonymity follows the new name, failures alert', async (t) => {
  const s = await page.open(t, {
    handlers: {
      GetPlayer: (nick) => (nick === 'FAIL' ? Promise.reject(new Error('api error: 500 - down')) : player(nick, { character: '' })),
      UpdatePlayerNickname: () => null,
    },
  });
  await s.emit('lobby_detected', [player('MEG', { character: 'MEG THOMAS' })]);
  const card = s.page.locator('#player-card-0');

  await s.page.click('#player-card-0 [data-action="edit-nickname"]');
  await s.page.fill('#player-card-0 .inline-nick-input', 'meg');
  await s.click('#player-card-0 [data-action="save-nickname"]');
  assert.equal(s.callsOf('GetPlayer').length, 0);
  assert.ok(await card.locator('.name-edit').isHidden());

  await s.page.click('#player-card-0 [data-action="edit-nickname"]');
  await s.page.fill('#player-card-0 .inline-nick-input', 'FAIL');
  await s.click('#player-card-0 [data-action="save-nickname"]');
  assert.deepEqual(await s.alerts(), ['Failed to fetch corrected player: api error: 500 - down']);
  assert.ok(await card.locator('.name-edit').isVisible(), 'the editor stays open');
  assert.equal(s.callsOf('UpdatePlayerNickname').length, 0);
  await s.closeAlerts();

  await s.page.fill('#player-card-0 .inline-nick-input', 'Meg-Thomas');
  await s.click('#player-card-0 [data-action="save-nickname"]');
  assert.match(await card.innerText(), /Anonymous mode\. Reviews disabled\./);
});

test('rescan replaces one card; its failure alerts; the button comes back either way', async (t) => {
  const answer = deferred();
  const s = await page.open(t, { handlers: { RescanPlayer: () => answer.promise } });
  await s.emit('lobby_detected', lobby());
  await s.page.click('#rescan-btn-1');
  assert.equal(await s.text('#rescan-btn-1'), '⟳...');
  assert.ok(await s.page.locator('#rescan-btn-1').isDisabled());
  assert.deepEqual(s.callsOf('RescanPlayer'), [[1]]);
  answer.resolve(player('BRAVO', { character: 'ACE VISCONTI', avg_rating_killer: 4.5 }));
  await s.settle();
  assert.equal(await s.page.locator('#player-card-1 .character-name').innerText(), 'ACE VISCONTI');
  assert.equal(await s.text('#rescan-btn-1'), '⟳');

  s.handlers.RescanPlayer = () => Promise.reject(new Error('no name detected or ocr error'));
  await s.click('#rescan-btn-3');
  assert.deepEqual(await s.alerts(), ['Failed to rescan player: no name detected or ocr error']);
  assert.ok(await s.page.locator('#rescan-btn-3').isEnabled());
  assert.equal(await s.text('#rescan-btn-3'), '⟳');
});

test('Refresh Party starts a capture and comes back a second after it answers', async (t) => {
  const capture = deferred();
  const s = await page.open(t, { clock: true, handlers: { TriggerManualCapture: () => capture.promise } });
  await s.emit('lobby_detected', lobby());
  await s.emit('match_ended', []);
  await s.click('#btn-refresh-party');
  assert.equal(await s.text('#btn-refresh-party'), 'Refreshing...');
  assert.ok(await s.page.locator('#btn-refresh-party').isDisabled());
  assert.equal(await s.page.locator('#manual-killer-card').count(), 0, 'the match forms were reset');
  assert.equal(s.callsOf('TriggerManualCapture').length, 1);

  capture.reject(new Error('capture failed'));
  await s.settle();
  await s.page.clock.runFor(999);
  assert.ok(await s.page.locator('#btn-refresh-party').isDisabled());
  await s.page.clock.runFor(1);
  assert.equal(await s.text('#btn-refresh-party'), 'Refresh Party');
  assert.ok(await s.page.locator('#btn-refresh-party').isEnabled());
  assert.deepEqual(await s.alerts(), []);
  assert.equal(await s.page.locator('.player-card').count(), 4, 'the cards stay');
});

test('Save Party shows in auto mode only and follows the party-saved flag', async (t) => {
  const hotkey = await page.open(t);
  await hotkey.emit('lobby_detected', lobby());
  assert.ok(await hotkey.page.locator('#btn-save-party').isHidden());

  const s = await page.open(t, { handlers: { GetConfig: () => ({ ...CONFIG, mode: 'auto' }) } });
  const button = s.page.locator('#btn-save-party');
  assert.ok(await button.isDisabled(), 'no party yet');
  await s.emit('lobby_detected', lobby());
  assert.ok(await button.isEnabled());

  s.handlers.SaveParty = () => Promise.reject(new Error('no party to save'));
  await s.click('#btn-save-party');
  assert.deepEqual(await s.alerts(), ['no party to save']);
  assert.ok(await button.isEnabled());
  await s.closeAlerts();

  s.handlers.SaveParty = async () => {
    await s.deliver('party_saved', true);
    await s.deliver('status', 'Party saved — auto-detect paused');
  };
  await s.click('#btn-save-party');
  assert.equal(await button.innerText(), 'Party Saved');
  assert.ok(await button.isDisabled());
  assert.match(await button.getAttribute('class'), /\bsaved\b/);

  await s.emit('party_saved', false);
  assert.equal(await button.innerText(), 'Save Party');
  await s.emit('match_ended', []);
  assert.ok(await button.isHidden(), 'hidden once the match ended');
});

test('Check endgame screen reports each answer in its colour', async (t) => {
  const s = await page.open(t);
  await s.emit('lobby_detected', lobby());
  const status = s.page.locator('#check-endgame-status');
  const cases = [
    { answer: () => false, text: 'Endgame screen not detected.', colour: 'rgb(245, 158, 11)' },
    { answer: () => Promise.reject(new Error('game resolution not configured')), text: 'game resolution not configured', colour: 'rgb(239, 68, 68)' },
  ];
  for (const c of cases) {
    s.handlers.CheckEndgameScreen = c.answer;
    await s.click('#btn-check-endgame');
    assert.equal(await status.innerText(), c.text);
    assert.equal(await status.evaluate((e) => getComputedStyle(e).color), c.colour);
    assert.ok(await s.page.locator('#btn-check-endgame').isEnabled());
  }
  const pending = deferred();
  s.handlers.CheckEndgameScreen = () => pending.promise;
  await s.page.click('#btn-check-endgame');
  assert.equal(await status.innerText(), 'Checking...');
  assert.equal(await status.evaluate((e) => getComputedStyle(e).color), 'rgb(148, 163, 184)');
  await s.emit('status', 'Match ended! Unlocking forms...');
  await s.emit('match_ended', ['ALPHA']);
  pending.resolve(true);
  await s.settle();
  assert.equal(await status.innerText(), '');
  assert.ok(await s.page.locator('#btn-check-endgame').isHidden());
  assert.equal(await s.page.locator('#manual-killer-card').count(), 1);
});

test('a ban alerts, replaces the cards with the notice and hides Refresh Party', async (t) => {
  const s = await page.open(t);
  await s.emit('lobby_detected', lobby());
  await s.emit('banned', 'You have been banned for suspicious activity.');
  assert.deepEqual(await s.alerts(), ['BANNED: You have been banned for suspicious activity.']);
  assert.match(await s.text('.ban-notice'), /^ACCOUNT SUSPENDED\s+You have been banned for suspicious activity\.$/);
  assert.equal(await s.page.locator('.player-card').count(), 0);
  assert.ok(await s.page.locator('#btn-refresh-party').isHidden());
  await s.closeAlerts();
  await s.emit('lobby_detected', [player('NEWCOMER')]);
  assert.equal(await s.page.locator('.ban-notice').count(), 0);
  assert.ok(await s.page.locator('#btn-refresh-party').isHidden(), 'nothing shows it again');
});
