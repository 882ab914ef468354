// The road of one lobby, driven like a user on every real component: the program's first
// start, a hotkey scan of the simulated lobby, a corrected nickname and a rescanned slot,
// the match end, the reviews saved on the service, the history, a second match that knows
// whom the user met and alerts about the one rated ★1, a lobby of names in other scripts and
// of a look-alike of a known player, a second device that sees none of it, the ban notice
// and closing the window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LOBBY, LOBBY_NICKNAMES, NotificationMonitor, RESULT } from './lib/components.mjs';
import { waitFor } from './lib/processes.mjs';
import { Device } from './lib/program.mjs';
import { launch, pointAtService, quit, startWithoutSettings, startWorld, stopWorld } from './lib/road.mjs';
import { Stages } from './lib/stages.mjs';
import { byText } from './lib/webdriver.mjs';

// The lobby once the first slot's player shows another name, for the rescan.
const RESCANNED_LOBBY = { ...LOBBY, slots: [{ character: 'DWIGHT FAIRFIELD', nickname: 'Ghostly43' }, ...LOBBY.slots.slice(1)] };
const CORRECTED = 'NOHOPE99'; // the user's fix of the second slot's NO_HOPE_99
// Names in other scripts, and the rescanned first player drawn with a zero for the "O".
const ANY_SCRIPT_LOBBY = {
  ...LOBBY,
  slots: [
    { character: 'FENG MIN', nickname: 'Дмитрий' },
    { character: 'MEG THOMAS', nickname: '天下无敌' },
    { character: 'DWIGHT FAIRFIELD', nickname: 'Gh0stly43' },
    LOBBY.slots[3],
  ],
};
const KILLER = 'TrapperMain';
const BAN_TEXT = 'You have been banned for suspicious activity.';

async function rate(program, card, { stars, comment, tag }) {
  await (await card.find(`.//button[@aria-label='${stars} stars']`)).click();
  await (await card.find(".//textarea[@placeholder='Review (optional)']")).type(comment);
  if (tag) await (await card.find(`.//button[normalize-space()='${tag}']`)).click();
}

async function historyEntries(program) {
  await (await program.button('History')).click();
  // The pager names the page count once the service has answered.
  await waitFor('the history to load', async () => /of/.test(await (await program.session.find("//*[@id='hist-page-info']")).text()));
  return program.session.findAll("//div[@class='history-item']");
}

test('the road of one lobby on SQLite', async (t) => {
  const world = await startWorld('road', { scene: LOBBY });
  t.after(() => stopWorld(world));
  const { out, sim, service, folder, device: me } = world;
  const stages = new Stages(out);
  let program;

  await stages.run('first-start', async () => {
    program = await startWithoutSettings(me, folder);
    stages.program = program;
    assert.equal(await (await program.session.find("//*[@id='no-players-msg']")).text(),
      'No players detected. Press Alt+N in lobby.');
  });
  await pointAtService(program, folder, service);

  await stages.run('hotkey-scan', async () => {
    program = await launch(me, folder);
    stages.program = program;
    assert.match(await program.scanWithHotkey(), /^Done! Players found: 4$/);
    assert.deepEqual(await program.waitForCards(4), LOBBY_NICKNAMES);
  });

  await stages.run('nickname-corrected', async () => {
    const card = await program.card('NO_HOPE_99');
    await (await card.find(".//button[@title='Fix Nickname']")).click();
    const input = await card.find(".//input[@aria-label='Nickname']");
    await input.clear();
    await input.type(CORRECTED);
    await (await card.find(".//button[normalize-space()='✓']")).click();
    const expected = [LOBBY_NICKNAMES[0], CORRECTED, ...LOBBY_NICKNAMES.slice(2)];
    await waitFor('the corrected card', async () => (await program.cardNicknames())[1] === CORRECTED);
    // The next scan reads NO_HOPE_99 again and keeps the user's correction.
    assert.match(await program.scanWithHotkey(), /^Done! Players found: 4$/);
    assert.deepEqual(await program.waitForCards(4), expected);
  });

  await stages.run('slot-rescanned', async () => {
    await sim.show(RESCANNED_LOBBY);
    const card = await program.card('GHOSTLY42');
    await (await card.find(".//button[@title='Rescan Player']")).click();
    await waitFor('the rescanned card', async () => (await program.cardNicknames())[0] === 'GHOSTLY43');
    assert.deepEqual(await program.waitForCards(4), ['GHOSTLY43', CORRECTED, ...LOBBY_NICKNAMES.slice(2)]);
  });

  await stages.run('match-ended', async () => {
    await sim.show(RESULT);
    await program.pressHotkey();
    await program.shown("//div[@id='manual-killer-card']");
    const forms = await program.session.findAll("//div[contains(@class,'survivor-review-inputs')]");
    assert.equal(forms.length, 4);
    for (const form of forms) assert.equal(await form.displayed(), true);
    assert.equal(await (await program.button('Save Game')).displayed(), true);
  });

  await stages.run('match-saved', async () => {
    await rate(program, await program.card('GHOSTLY43'), { stars: 4, comment: 'Saved me twice', tag: 'Bodyguard' });
    await rate(program, await program.card(CORRECTED), { stars: 2, comment: 'Hid all game' });
    await rate(program, await program.card(LOBBY_NICKNAMES[2]), { stars: 1, comment: 'Rage quit', tag: 'Rage Quitter' });
    const killerCard = await program.session.find("//div[@id='manual-killer-card']");
    await (await killerCard.find(".//input[@placeholder='Killer Nickname']")).type(KILLER);
    await (await killerCard.find(".//button[normalize-space()='✓']")).click();
    // The card grows by the killer's reviews once the service has answered.
    await program.shown("//div[@id='killer-fetched-reviews']//div[normalize-space()='No reviews yet.']");
    await rate(program, killerCard, { stars: 5, comment: 'Fair and fun', tag: 'Fair Killer' });
    await (await program.button('Save Game')).click();
    const saved = await program.session.find("//*[@id='save-match-status']");
    await waitFor('"Match saved!"', async () => (await program.session.execute(
      'return arguments[0].classList.contains("visible") && arguments[0].textContent;', saved)) === 'Match saved!');
    await stages.screenshot('06a-match-saved-notice');
    await program.waitForCards(0);
    assert.equal(await (await program.session.find("//*[@id='no-players-msg']")).displayed(), true);
    assert.equal(await (await program.session.find("//div[@id='save-match-container']")).displayed(), false);
  });

  await stages.run('history', async () => {
    const entries = await historyEntries(program);
    assert.equal(entries.length, 1);
    const text = await entries[0].text();
    for (const name of [KILLER, 'GHOSTLY43', CORRECTED, ...LOBBY_NICKNAMES.slice(2)]) {
      assert.match(text, new RegExp(name.replace(/[[\]]/g, '\\$&'), 'i'));
    }
    for (const review of ['★ 4', 'Saved me twice', 'Bodyguard', '★ 2', 'Hid all game', '★ 1', 'Rage quit', 'Rage Quitter', '★ 5', 'Fair and fun', 'Fair Killer']) {
      assert.ok(text.includes(review), `the history lacks "${review}":\n${text}`);
    }
  });

  await stages.run('second-match', async () => {
    const notifications = await NotificationMonitor.start(out, me);
    t.after(() => notifications.stop());
    await (await program.button('Party')).click();
    await sim.show(RESCANNED_LOBBY);
    assert.match(await program.scanWithHotkey(), /^Done! Players found: 4$/);
    await program.waitForCards(4);
    const met = async (nickname) => (await program.card(nickname)).find(".//div[@class='met-before']");
    const metText = await waitFor('the met-before lines', async () => {
      const text = await (await met('GHOSTLY43')).text();
      return text !== '' && text;
    });
    assert.match(metText, /^Played together 1× · last \d{1,2} \w{3} · you gave ★4 'Saved me twice'$/);
    assert.match(await (await met(LOBBY_NICKNAMES[2])).text(), /^Played together 1× .* you gave ★1 'Rage quit'$/);
    // NO_HOPE_99 was saved under the user's correction: met under that name only.
    assert.equal(await (await met('NO_HOPE_99')).text(), 'First match together');

    const title = `Flagged player in your lobby: ${LOBBY_NICKNAMES[2]}`;
    const call = await notifications.waitFor(new RegExp(`string "${title}"\\s+string "you rated them ★1 'Rage quit'"`));
    assert.ok(call);
    await program.shown(`//div[@class='flagged-alert' and @data-nickname='${LOBBY_NICKNAMES[2]}']`);
    assert.equal((notifications.child.output.match(/member=Notify/g) ?? []).length, 1, 'one alert, for the one flagged player');
    await stages.screenshot('07a-met-before-and-alert');
  });

  await stages.run('any-script-lobby', async () => {
    await sim.show(ANY_SCRIPT_LOBBY);
    await (await program.button('Party')).click();
    assert.match(await program.scanWithHotkey(), /^Done! Players found: 4$/);
    // The look-alike name is answered by the player the service knows, marked as read.
    assert.deepEqual(await program.waitForCards(4), ['ДМИТРИЙ', '天下无敌', 'GHOSTLY43', LOBBY_NICKNAMES[3]]);
    const text = await (await program.card('GHOSTLY43')).text();
    assert.match(text, /read as GH0STLY43/);
    assert.match(text, /Saved me twice/);
  });
  await quit(program);

  await stages.run('second-device', async () => {
    const other = await Device.start(out, 'device-2');
    try {
      program = await launch(other, folder);
      stages.program = program;
      assert.equal((await historyEntries(program)).length, 0);
      assert.ok(await program.session.find(byText('div', 'No history available.')));
      await stages.screenshot('08a-second-device-history');
      await quit(program);
    } finally {
      await other.stop();
    }
  });

  await stages.run('banned', async () => {
    await service.ban(await me.publicKey());
    await sim.show(RESCANNED_LOBBY);
    program = await launch(me, folder);
    stages.program = program;
    const mark = await program.pressHotkey();
    const alert = await program.alert();
    await program.waitForCards(4);
    await stages.screenshot('09a-ban-alert');
    assert.equal(alert.text, `BANNED: ${BAN_TEXT}`);
    await alert.ok.click();
    await program.waitForScan(mark);
    assert.equal(await (await program.button('Refresh Party')).displayed(), false);
    // The look-up was refused: the players show as unknown, without the saved review.
    const card = await program.card('GHOSTLY43');
    assert.match(await card.text(), /Survivor\s*★ -\s*No reviews yet\./);
  });

  await stages.run('closed', async () => {
    const before = folder.readConfig();
    await program.close('Return'); // "No", the default, keeps the window
    assert.notDeepEqual(program.processes(), []);
    assert.deepEqual(folder.readConfig(), before);
    await program.close('alt+y');
    await waitFor('the program to end', () => program.processes().length === 0);
    const after = folder.readConfig();
    assert.deepEqual([after.window_width, after.window_height, after.window_maximised], [1280, 900, false]);
    assert.equal(after.api_url, service.url);
  });
});
