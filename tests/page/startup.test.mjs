import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { usePage, CONFIG, VERSION, deferred } from './harness.mjs';

const page = usePage();

test('start-up reads configuration, version, update and killers in order, from the page alone', async (t) => {
  const s = await page.open(t);
  assert.deepEqual(
    s.calls.map((call) => call.name),
    ['GetConfig', 'GetCurrentVersion', 'CheckUpdate', 'IsPaddleOCRAvailable', 'GetKillers'],
  );
  assert.equal(await s.text('#display-nickname'), 'MeMyself');
  assert.equal(await s.text('#status-text'), `v${VERSION}`);
  assert.equal(await s.page.inputValue('#input-nickname'), 'MeMyself');
  assert.equal(await s.page.inputValue('#input-hotkey'), 'Alt+N');
  assert.equal(await s.page.getAttribute('#input-hotkey', 'placeholder'), 'e.g. Alt+N');
  assert.equal(await s.text('#no-players-msg'), 'No players detected. Press Alt+N in lobby.');
  assert.equal(await s.page.locator('#update-banner').count(), 0);
  assert.ok(await s.page.locator('#btn-save-party').isHidden(), 'no Save Party in hotkey mode');
  // The embedded font is used; no request leaves the page's own origin.
  assert.ok(await s.page.evaluate(() => document.fonts.ready.then(() => document.fonts.check('600 16px Outfit'))));
  assert.ok(s.requests.some((url) => url.endsWith('.woff2')));
  await s.assertClean();
});

test('empty nickname and hotkey show "Not set" and the default hotkey; auto mode its own text', async (t) => {
  const cases = [
    { config: { my_nickname: '', hotkey: '' }, nickname: 'Not set', hotkey: 'Alt+N',
      empty: 'No players detected. Press Alt+N in lobby.', autoGroups: false },
    { config: { mode: 'auto', ux_scale: 85 }, nickname: 'MeMyself', hotkey: 'Alt+N',
      empty: 'No players detected. Waiting for Auto-detect in lobby...', autoGroups: true },
  ];
  for (const c of cases) {
    const s = await page.open(t, { handlers: { GetConfig: () => ({ ...CONFIG, ...c.config }) } });
    assert.equal(await s.text('#display-nickname'), c.nickname);
    assert.equal(await s.page.inputValue('#input-hotkey'), c.hotkey);
    assert.equal(await s.text('#no-players-msg'), c.empty);
    assert.equal(await s.isHidden('#group-uxscale'), !c.autoGroups);
    assert.equal(await s.isHidden('#group-hotkey'), c.autoGroups);
    assert.equal(await s.page.locator('#btn-save-party').isVisible(), c.autoGroups);
    if (c.autoGroups) {
      assert.equal(await s.page.inputValue('#input-uxscale'), '85');
      assert.ok(await s.page.locator('#btn-save-party').isDisabled(), 'nothing to save yet');
    }
  }
});

test('failures at start-up go to the console; a failed configuration stops start-up', async (t) => {
  const fail = () => {
    throw new Error('bridge down');
  };
  const s = await page.open(t, { handlers: { GetCurrentVersion: fail, CheckUpdate: fail, GetKillers: fail } });
  assert.equal(await s.text('#status-text'), '');
  assert.equal(await s.text('#display-nickname'), 'MeMyself', 'later steps still ran');
  assert.deepEqual(await s.alerts(), []);
  for (const line of ['Failed to get current version', 'Update check failed:', 'Failed to fetch killers list']) {
    assert.ok(s.logs.some((log) => log.startsWith(line)), line);
  }

  const stopped = await page.open(t, { handlers: { GetConfig: fail }, ready: 'GetConfig' });
  assert.deepEqual(stopped.calls.map((call) => call.name), ['GetConfig']);
  assert.equal(await stopped.text('#display-nickname'), 'Not set');
  assert.equal(await stopped.text('#no-players-msg'), 'No players detected. Press Alt+N in lobby.');
  assert.ok(stopped.logs.some((log) => log.startsWith('Failed to get config')));
});

test('the update banner shows for any other version, installs through the application and opens the project page', async (t) => {
  const dist = process.env.QUELBO_PAGE_DIST;
  const { projectUrl } = await import(pathToFileURL(path.join(dist, 'assets/build-config.js')));
  for (const [latest, shown] of [[VERSION, false], ['1.0.25', true], ['2.0.0', true], ['', false]]) {
    const answer = { latest_version: latest, download_url: 'https://127.0.0.1/q?a=1&b="2"', release_notes: 'Line one\n<b>two</b>' };
    const update = deferred();
    const s = await page.open(t, { handlers: { CheckUpdate: () => answer, ApplyUpdate: () => update.promise } });
    assert.equal(await s.page.locator('#update-banner').count(), shown ? 1 : 0, `latest ${latest}`);
    if (!shown) continue;
    assert.equal(await s.text('.update-info strong'), `New version available! (${latest})`);
    assert.equal(await s.text('.update-notes'), 'Line one\n<b>two</b>');
    assert.ok(await s.page.locator('#player-container').isVisible());
    // The layout sits below the banner, so the toolbar stays usable.
    const bannerBottom = (await s.page.locator('#update-banner').boundingBox()).height;
    assert.ok((await s.page.locator('#btn-refresh-party').boundingBox()).y >= bannerBottom);

    await s.page.click('#update-btn');
    assert.equal(await s.text('#update-btn'), 'Downloading update...');
    assert.ok(await s.page.locator('#update-btn').isDisabled());
    assert.deepEqual(s.callsOf('ApplyUpdate'), [[answer.download_url]]);
    update.reject(new Error('signature mismatch'));
    await s.settle();
    assert.deepEqual(await s.alerts(), ['Failed to update: signature mismatch']);
    assert.equal(await s.text('#update-btn'), 'Automatic update');
    assert.ok(await s.page.locator('#update-btn').isEnabled());

    await s.closeAlerts();
    await s.click('.update-btn-manual');
    assert.deepEqual(s.callsOf('openURL'), [[projectUrl]]);
    await s.assertClean();
  }
});

test('navigation shows one view at a time and reloads history on every History click', async (t) => {
  const s = await page.open(t, { handlers: { GetGamesHistory: () => ({ games: [], total: 0 }) } });
  const shown = () => s.page.locator('.view-section.active').getAttribute('id');
  assert.equal(await shown(), 'view-party');
  await s.click('#nav-history');
  await s.click('#nav-history');
  assert.equal(await shown(), 'view-history');
  assert.deepEqual(s.callsOf('GetGamesHistory'), [[1], [1]]);
  await s.click('#nav-settings');
  assert.equal(await shown(), 'view-profile');
  assert.deepEqual(await s.page.locator('.nav-btn.active').allInnerTexts(), ['Settings']);
  assert.equal(await s.page.locator('.view-section:visible').count(), 1);
});

test('alerts stack, each OK closing its own dialog', async (t) => {
  const s = await page.open(t);
  await s.page.evaluate(() => {
    alert('first');
    alert('second');
  });
  assert.deepEqual(await s.alerts(), ['first', 'second']);
  assert.ok(await s.page.locator('.alert-ok').last().evaluate((ok) => ok === document.activeElement));
  await s.page.locator('.alert-ok').last().click();
  assert.deepEqual(await s.alerts(), ['first']);
  await s.page.locator('.alert-ok').click();
  assert.deepEqual(await s.alerts(), []);
});
