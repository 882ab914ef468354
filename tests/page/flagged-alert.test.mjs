import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, CONFIG } from './harness.mjs';
import { HOSTILE } from './fixtures.mjs';

const page = usePage();

test('the alert setting shows what the configuration holds and is saved with the settings', async (t) => {
  const cases = [
    { config: {}, checked: true, threshold: '2' },
    { config: { flagged_alerts: 'on', alert_threshold: 3 }, checked: true, threshold: '3' },
    { config: { flagged_alerts: 'off', alert_threshold: 1 }, checked: false, threshold: '1' },
    { config: { flagged_alerts: 'later', alert_threshold: 9 }, checked: true, threshold: '2' },
  ];
  for (const c of cases) {
    const s = await page.open(t, { handlers: { GetConfig: () => ({ ...CONFIG, ...c.config }) } });
    const label = JSON.stringify(c.config);
    assert.equal(await s.page.isChecked('#input-alerts'), c.checked, label);
    assert.equal(await s.page.inputValue('#input-alert-threshold'), c.threshold, label);
  }

  const s = await page.open(t, { handlers: { SaveMyNickname: () => null, UpdateConfig: () => null } });
  await s.click('#nav-settings');
  await s.page.uncheck('#input-alerts');
  await s.page.selectOption('#input-alert-threshold', '4');
  await s.click('button[type="submit"]');
  assert.deepEqual(s.callsOf('UpdateAlertSettings'), [[false, 4]]);
  assert.deepEqual(s.calls.slice(-3).map((c) => c.name), ['UpdateAlertSettings', 'SaveMyNickname', 'UpdateConfig']);

  s.handlers.UpdateAlertSettings = () => Promise.reject(new Error('cannot write config.json'));
  await s.click('button[type="submit"]');
  assert.deepEqual(await s.alerts(), ['Failed to save settings: cannot write config.json']);
  assert.equal(s.callsOf('SaveMyNickname').length, 1, 'nothing else is saved after a failure');
  await s.assertClean();
});

test('a flagged player shows as a notice naming them and why, once each, until dismissed', async (t) => {
  const s = await page.open(t);
  await s.emit('player_flagged', { nickname: 'ROGUE', reason: "you rated them ★1 'rage quit'" });
  await s.emit('player_flagged', { nickname: HOSTILE, reason: HOSTILE });
  await s.emit('player_flagged', { nickname: 'ROGUE', reason: 'you rated them ★1' });
  const notices = s.page.locator('#flagged-alerts .flagged-alert');
  assert.deepEqual(await notices.allInnerTexts(), [
    `⚑\nFlagged player in your lobby: ${HOSTILE}\n${HOSTILE}\n×`,
    '⚑\nFlagged player in your lobby: ROGUE\nyou rated them ★1\n×',
  ]);
  assert.equal(await s.page.locator('#flagged-alerts img').count(), 0);
  await s.page.focus(`.flagged-alert[data-nickname="ROGUE"] .flagged-dismiss`);
  await s.page.keyboard.press('Enter');
  assert.equal(await notices.count(), 1);
  await s.emit('player_flagged', null);
  assert.equal(await notices.count(), 1, 'a payload without a nickname shows nothing');
  await s.assertClean();
});
