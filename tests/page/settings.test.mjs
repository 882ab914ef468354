import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, CONFIG } from './harness.mjs';
import { lobby } from './fixtures.mjs';

const page = usePage();

test('the engine select follows what is installed and configured', async (t) => {
  const cases = [
    { available: () => false, engine: 'paddleocr', want: 'tesseract', missing: true },
    { available: () => true, engine: 'paddleocr', want: 'paddleocr', missing: false },
    { available: () => true, engine: 'paddlellm', want: 'tesseract', missing: false },
    { available: () => false, engine: '', want: 'tesseract', missing: true },
    { available: () => Promise.reject(new Error('no answer')), engine: 'paddleocr', want: 'tesseract', missing: true },
  ];
  for (const c of cases) {
    const s = await page.open(t, {
      handlers: { GetConfig: () => ({ ...CONFIG, ocr_engine: c.engine }), IsPaddleOCRAvailable: c.available },
    });
    const missing = c.missing;
    const label = `${c.engine} with PaddleOCR ${missing ? 'missing' : 'present'}`;
    assert.equal(await s.page.inputValue('#input-ocr-engine'), c.want, label);
    assert.equal(await s.page.locator('#input-ocr-engine option[value="paddleocr"]').isDisabled(), missing, label);
    assert.equal(await s.isHidden('#ocr-engine-notice'), !missing, label);
  }
});

test('saving stores nickname then settings and updates the page', async (t) => {
  const s = await page.open(t, { handlers: { SaveMyNickname: () => null, UpdateConfig: () => null } });
  await s.click('#nav-settings');
  await s.page.selectOption('#input-mode', 'auto');
  assert.ok(await s.page.locator('#group-uxscale').isVisible());
  assert.ok(await s.page.locator('#group-hotkey').isHidden());
  assert.deepEqual(s.callsOf('UpdateConfig'), [], 'changing the mode saves nothing');

  await s.page.fill('#input-nickname', '  NewName ');
  await s.page.selectOption('#input-uxscale', '85');
  await s.click('button[type="submit"]');
  assert.deepEqual(
    s.calls.slice(-2).map((c) => [c.name, c.args]),
    [['SaveMyNickname', ['NewName']], ['UpdateConfig', ['auto', 'Alt+N', 85, 'tesseract']]],
  );
  assert.equal(await s.text('#display-nickname'), 'NewName');
  assert.ok(await s.page.locator('#profile-save-msg.visible').isVisible());
  assert.equal(await s.page.locator('#no-players-msg').textContent(), 'No players detected. Waiting for Auto-detect in lobby...');
  assert.ok(!(await s.isHidden('#btn-save-party')), 'auto mode shows Save Party');

  await s.page.selectOption('#input-mode', 'hotkey');
  await s.page.fill('#input-hotkey', '   ');
  await s.click('button[type="submit"]');
  assert.deepEqual(s.callsOf('UpdateConfig').at(-1), ['hotkey', '', 85, 'tesseract']);
  assert.equal(await s.page.locator('#no-players-msg').textContent(), 'No players detected. Press Alt+N in lobby.');
  assert.ok(await s.isHidden('#btn-save-party'));
});

test('a nickname of blanks saves nothing; a failed save alerts and keeps the page state', async (t) => {
  const s = await page.open(t, {
    handlers: { SaveMyNickname: () => null, UpdateConfig: () => Promise.reject(new Error('failed to write config: read-only')) },
  });
  await s.click('#nav-settings');
  await s.page.fill('#input-nickname', '    ');
  await s.click('button[type="submit"]');
  assert.equal(s.callsOf('SaveMyNickname').length, 0);
  assert.deepEqual(await s.alerts(), []);

  await s.emit('lobby_detected', lobby());
  await s.page.fill('#input-nickname', 'ALPHA');
  await s.page.selectOption('#input-mode', 'auto');
  await s.click('button[type="submit"]');
  assert.deepEqual(await s.alerts(), ['Failed to save settings: failed to write config: read-only']);
  assert.deepEqual(s.callsOf('SaveMyNickname'), [['ALPHA']]);
  assert.equal(await s.text('#display-nickname'), 'MeMyself');
  assert.ok(await s.isHidden('#btn-save-party'), 'the mode stays as it was');
  assert.equal(await s.page.locator('#profile-save-msg.visible').count(), 0);
});

test('a scale found on screen shows in the selector; a notice shows as an alert', async (t) => {
  const s = await page.open(t);
  await s.click('#nav-settings');
  assert.equal(await s.page.inputValue('#input-uxscale'), '100');
  await s.emit('scale_detected', 80);
  assert.equal(await s.page.inputValue('#input-uxscale'), '80');
  await s.emit('scale_detected', 72);  // no such option: the selector keeps what it showed
  assert.equal(await s.page.inputValue('#input-uxscale'), '80');

  await s.emit('notice', 'This is a Wayland desktop: <b>not</b> markup');
  assert.deepEqual(await s.alerts(), ['This is a Wayland desktop: <b>not</b> markup']);
});
