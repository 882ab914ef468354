// Runs the built page in headless Chromium, served from loopback with the window shell's
// Content-Security-Policy, against a fake bridge whose answers each test scripts.
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const DIST = process.env.QUELBO_PAGE_DIST ?? path.resolve(HERE, '../../build/default/frontend/dist');
const CHROMIUM = process.env.QUELBO_CHROMIUM ?? '/usr/bin/chromium';
const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];
// axe-core, run inside the page to check it against WCAG 2.1 A and AA.
const AXE_SOURCE = await readFile(path.join(HERE, 'node_modules/axe-core/axe.min.js'), 'utf8');
const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'];
// The window shell's policy, from the file it embeds.
export const CSP = (await readFile(path.join(HERE, '../../src/page_bridge/content_security_policy.txt'), 'utf8')).trim();
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

// The version the page was built with (project() in CMakeLists.txt).
export const { version: VERSION } = await import(pathToFileURL(path.join(DIST, 'assets/build-config.js')));
export const KILLERS = ['THE TRAPPER', 'THE WRAITH', 'THE HILLBILLY', 'THE NURSE'];
export const CONFIG = {
  api_url: 'https://127.0.0.1:1/api', ocr_engine: 'tesseract', tesseract_path: 'tesseract',
  hotkey: 'Alt+N', mode: 'hotkey', ux_scale: 100, debug: 0, resolution_x: 2560, resolution_y: 1440,
  my_nickname: 'MeMyself', window_width: 0, window_height: 0, window_x: 0, window_y: 0,
  window_maximised: false, zones: [], result_zones: [],
};

// Answers that let start-up run through; tests replace the ones they are about.
export function defaultHandlers() {
  return {
    GetConfig: () => CONFIG,
    GetCurrentVersion: () => VERSION,
    CheckUpdate: () => ({ latest_version: VERSION, download_url: '', release_notes: '' }),
    IsPaddleOCRAvailable: () => false,
    GetKillers: () => KILLERS,
    GetMetBefore: () => ({}),
    UpdateAlertSettings: () => null,
    openURL: () => null,
  };
}

// An answer that the test gives later: hand `promise` to the page, then resolve or reject.
export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  promise.held = true;
  return { promise, resolve, reject };
}

// Serves the built page on a free loopback port.
export function startServer() {
  const server = http.createServer(async (req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(DIST, urlPath === '/' ? 'index.html' : urlPath);
    if (!file.startsWith(DIST + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      const type = TYPES[path.extname(file)] ?? 'application/octet-stream';
      res.writeHead(200, { 'Content-Type': type, 'Content-Security-Policy': CSP }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

export function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
}

// One page with its fake bridge. Every call of a bound method is recorded in `calls`
// and answered by the handler of that name (a thrown error becomes the rejection text).
export class PageSession {
  constructor(page, origin, handlers) {
    this.page = page;
    this.origin = origin;
    this.handlers = handlers;
    this.calls = [];
    this.pending = 0;
    this.logs = [];
    this.errors = [];
    this.requests = [];
  }

  // `ready` names the call after which start-up has nothing left to ask.
  static async open(context, origin, { handlers = {}, clock = false, ready = 'GetKillers' } = {}) {
    const page = await context.newPage();
    const session = new PageSession(page, origin, { ...defaultHandlers(), ...handlers });
    page.on('console', (message) => session.logs.push(message.text()));
    page.on('pageerror', (error) => session.errors.push(error.message));
    page.on('request', (request) => session.requests.push(request.url()));
    await page.exposeBinding('__quelboCall', (source, name, args) => session.answer(name, args));
    await page.addInitScript({ path: path.join(HERE, 'fake-bridge.js') });
    if (clock) await page.clock.install({ time: new Date('2026-12-15T12:00:00Z') });
    await page.goto(`${origin}/index.html`);
    await session.waitForCall(ready);
    await session.settle();
    // From here on the page's time moves only when the test runs the clock.
    if (clock) await page.clock.pauseAt(new Date('2026-12-15T13:00:00Z'));
    return session;
  }

  async answer(name, args) {
    this.calls.push({ name, args });
    let result;
    try {
      const handler = this.handlers[name];
      if (!handler) throw new Error(`no answer scripted for ${name}`);
      result = handler(...args);
    } catch (err) {
      result = Promise.reject(err);
    }
    // A held answer (see deferred) is the test's to give; settle() does not wait for it.
    const held = result?.held === true;
    if (!held) this.pending += 1;
    try {
      return { value: (await result) ?? null };
    } catch (err) {
      return { error: err instanceof Error ? err.message : String(err) };
    } finally {
      if (!held) this.pending -= 1;
    }
  }

  callsOf(name) {
    return this.calls.filter((call) => call.name === name).map((call) => call.args);
  }

  async waitForCall(name, count = 1) {
    for (let i = 0; i < 500 && this.callsOf(name).length < count; i++) {
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    assert.ok(this.callsOf(name).length >= count, `${name} was not called ${count} time(s)`);
  }

  // Waits until every answer but the held ones has been given and the page has run what
  // the answers started (a page round trip that starts no further call).
  async settle() {
    for (let i = 0; i < 500; i++) {
      await new Promise((resolve) => setTimeout(resolve, 10));
      if (this.pending > 0) continue;
      const calls = this.calls.length;
      await this.page.evaluate(() => Promise.resolve());
      if (this.pending === 0 && this.calls.length === calls) return;
    }
    throw new Error('the page kept calling the bridge');
  }

  async emit(event, payload) {
    await this.deliver(event, payload);
    await this.settle();
  }

  // Delivers an event without settling: for a handler, whose own answer keeps the
  // page unsettled until the handler returns.
  deliver(event, payload) {
    return this.page.evaluate(([name, value]) => window.__quelboEmit(name, value), [event, payload]);
  }

  async click(selector) {
    await this.page.click(selector);
    await this.settle();
  }

  // Whether an element is hidden by its own `hidden` attribute (its view may be hidden too).
  isHidden(selector) {
    return this.page.locator(selector).evaluate((element) => element.hidden);
  }

  text(selector) {
    return this.page.locator(selector).innerText();
  }

  // Texts of the open alert dialogs, oldest first.
  alerts() {
    return this.page.locator('.alert-overlay .alert-message').allInnerTexts();
  }

  async closeAlerts() {
    while ((await this.page.locator('.alert-ok').count()) > 0) {
      await this.page.locator('.alert-ok').last().click();
    }
  }

  // What axe-core finds against WCAG 2.1 A and AA in the page as it is now, one line per
  // rule and element; the check fails with them all when there is any.
  async assertAccessible(label) {
    // Through the debugger, as the test's own code: the page's policy does not apply.
    await this.page.evaluate(AXE_SOURCE);
    const violations = await this.page.evaluate(async (tags) => {
      // Cards and dialogs fade in: check them as they end up, not half transparent.
      document.getAnimations().forEach((animation) => animation.finish());
      const result = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
      return result.violations.flatMap((rule) =>
        rule.nodes.map((node) => `${rule.id}: ${node.target.join(' ')} — ${node.failureSummary.replace(/\s+/g, ' ')}`));
    }, AXE_TAGS);
    assert.deepEqual(violations, [], `accessibility of ${label}`);
  }

  // The page broke no rule of its own: no script error, nothing blocked by the policy,
  // and no request beyond its own files.
  async assertClean() {
    assert.deepEqual(this.errors, [], 'page errors');
    assert.deepEqual(await this.page.evaluate(() => window.__cspViolations), [], 'policy violations');
    const foreign = this.requests.filter((url) => !url.startsWith(this.origin));
    assert.deepEqual(foreign, [], 'requests beyond the page');
  }
}

// Registers a browser and a file server for the test file; open() gives a fresh page in
// a fresh context at 1280x900.
export function usePage() {
  let server;
  let browser;
  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await new Promise((resolve) => server?.close(resolve));
  });
  return {
    async open(t, options) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
      t.after(() => context.close());
      const origin = `http://127.0.0.1:${server.address().port}`;
      return PageSession.open(context, origin, options);
    },
  };
}
