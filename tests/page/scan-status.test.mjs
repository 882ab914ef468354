import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage, deferred } from './harness.mjs';
import { lobby } from './fixtures.mjs';

const page = usePage();

async function statusLine(s) {
  return {
    text: await s.text('#scan-status-text'),
    busy: await s.page.locator('#scan-spinner').isVisible(),
    error: (await s.isHidden('#scan-error')) ? null : await s.text('#scan-error-text'),
    hint: (await s.isHidden('#scan-error')) ? null : await s.text('#scan-error-hint'),
  };
}

test('a scan shows each status as it comes, busy while it captures and reads', async (t) => {
  const s = await page.open(t);
  const cases = [
    { text: 'Capturing screen...', busy: true },
    { text: 'Running OCR...', busy: true },
    { text: 'Done! Players found: 4', busy: false },
    { text: 'Auto-detect ON (Scale 100%)', busy: false },
    { text: 'Party saved — auto-detect paused', busy: false },
    { text: 'Match ended! Unlocking forms...', busy: false },
  ];
  for (const { text, busy } of cases) {
    await s.emit('status', text);
    assert.deepEqual(await statusLine(s), { text, busy, error: null, hint: null }, text);
  }
  // The version stays in the sidebar's status line.
  assert.match(await s.text('#status-text'), /^v\d/);
  await s.assertClean();
});

test('errors stay with what to do until the next scan starts', async (t) => {
  const s = await page.open(t);
  const cases = [
    { text: 'Capture error: game window not found', hint: /^Game window not found: start the game, or check that its window title/ },
    { text: 'Capture error: cannot read the window <b>', hint: /keep it open and not minimised/ },
    { text: 'OCR error: tesseract failed: cannot start tesseract', hint: /^OCR engine not available: install Tesseract/ },
    { text: 'Review service unreachable: connection refused', hint: /^Review service unreachable: ratings could not be loaded/ },
    { text: 'Failed to register hotkey', hint: /choose another Capture Hotkey in Settings/ },
    { text: 'Invalid hotkey configuration', hint: /enter one such as Alt\+N/ },
  ];
  for (const { text, hint } of cases) {
    await s.emit('status', 'Capturing screen...');
    await s.emit('status', text);
    const shown = await statusLine(s);
    assert.equal(shown.error, text, 'the program\'s own text, as it came');
    assert.match(shown.hint, hint);
    assert.equal(shown.busy, false, text);
  }
  // A look-up failure comes before the scan's last status, which must not hide it.
  await s.emit('lobby_detected', lobby());
  await s.emit('status', 'Done! Players found: 4');
  assert.equal((await statusLine(s)).error, 'Invalid hotkey configuration');
  await s.emit('status', 'Capturing screen...');
  assert.deepEqual(await statusLine(s), { text: 'Capturing screen...', busy: true, error: null, hint: null });
  assert.equal(await s.page.locator('#scan-error-text b').count(), 0, 'error texts are text, not markup');
  await s.assertClean();
});

test('Refresh Party is busy from the click until its scan has answered', async (t) => {
  const held = deferred();
  const s = await page.open(t, { handlers: { TriggerManualCapture: () => held.promise } });
  await s.emit('status', 'Capture error: game window not found');
  await s.click('#btn-refresh-party');
  assert.deepEqual(await statusLine(s), { text: 'Starting scan...', busy: true, error: null, hint: null });
  await s.emit('status', 'Capturing screen...');
  await s.emit('status', 'Capture error: game window not found');
  held.resolve(null);
  await s.settle();
  const shown = await statusLine(s);
  assert.equal(shown.busy, false);
  assert.equal(shown.error, 'Capture error: game window not found');
  // A scan whose call answers without a last status (a paused party) leaves no spinner.
  const again = deferred();
  s.handlers.TriggerManualCapture = () => again.promise;
  await new Promise((resolve) => setTimeout(resolve, 1100));
  await s.click('#btn-refresh-party');
  again.resolve(null);
  await s.settle();
  assert.equal((await statusLine(s)).busy, false);
  await s.assertClean();
});
