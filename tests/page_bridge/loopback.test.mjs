// The page's side of the loopback bridge in Chromium: the test page (page/) is served by
// a real loopback bridge (loopback_page_host, or the command in QUELBO_LOOPBACK_HOST, for
// the Windows build under Wine) and calls through it; the token leaves the address; a
// second page opened with the same address is refused while the first is open. Requests
// without the token, of another origin or Host are refused in loopback_test.cpp.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { chromium } from '../page/node_modules/playwright-core/index.mjs';

const HOST = (process.env.QUELBO_LOOPBACK_HOST ?? '').split(' ').filter(Boolean);
const CHROMIUM = process.env.QUELBO_CHROMIUM ?? '/usr/bin/chromium';
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'];

let host;
let address;
let browser;

before(async () => {
  assert.ok(HOST.length > 0, 'QUELBO_LOOPBACK_HOST names the program that serves the test page');
  host = spawn(HOST[0], HOST.slice(1), { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: host.stdout });
  address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('the host printed no address within 60 s')), 60_000);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
    host.once('exit', (code) => reject(new Error(`the host ended early (${code})`)));
  });
  browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
});

after(async () => {
  await browser?.close();
  host?.stdin.end();  // the host ends when its input closes
});

async function run(page) {
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(address);
  await page.locator('#state', { hasText: 'done' }).waitFor({ timeout: 30_000 });
  assert.deepEqual(errors, []);
  return JSON.parse(await page.locator('#results').textContent());
}

test('the page calls through the loopback bridge and hears events in order', async () => {
  assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]{64}$/);
  const page = await browser.newPage();
  const results = await run(page);
  const origin = address.slice(0, address.indexOf('#'));
  assert.equal(results.addressAfterStart, origin, 'the token is removed from the address');
  assert.equal(page.url(), origin);
  assert.equal(results.globals, true);
  assert.deepEqual(results.echo, { ok: true, value: ['text', 42, { a: [1, null] }] });
  assert.deepEqual(results.fail, { ok: false, error: 'failed on purpose' });
  assert.deepEqual(results.unknownOpen, { ok: false, error: 'opening is refused' });
  assert.deepEqual(results.count, { ok: true, value: 5 });
  assert.deepEqual(results.ticksAtAnswer, [1, 2, 3, 4, 5], 'every event arrives before the answer');
  assert.deepEqual(results.parallel, { ok: true, value: [[0], [1], [2], [3], [4], [5], [6], [7]] });

  // The same address in a second page, while the first is open: its session is refused
  // and with it every call.
  const second = await browser.newPage();
  const refused = await run(second);
  assert.deepEqual(refused.echo, { ok: false, error: 'the program refused this page (403)' });
  assert.deepEqual(refused.count, { ok: false, error: 'the program refused this page (403)' });

  await Promise.all([page.close(), second.close()]);
});
