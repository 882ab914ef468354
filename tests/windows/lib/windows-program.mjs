// quelbo.exe of the Windows build under Wine, started with --no-browser in a folder of its
// own (its settings file lands beside it), and its page in Linux Chromium through the
// loopback bridge, in place of Edge.
import { spawnSync } from 'node:child_process';
import { copyFileSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { chromium } from '../../page/node_modules/playwright-core/index.mjs';
import { SOURCE_DIR } from '../../e2e/lib/paths.mjs';
import { Child, waitFor } from '../../e2e/lib/processes.mjs';

export const WINDOWS_BINARY_DIR = process.env.QUELBO_WINDOWS_BINARY_DIR ?? path.join(SOURCE_DIR, 'build/windows');
const CHROMIUM = process.env.QUELBO_CHROMIUM ?? '/usr/bin/chromium';
const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'];

// The Windows path of a Linux path: Wine maps the root to drive Z:.
export function windowsPath(linuxPath) {
  return `Z:${path.resolve(linuxPath).replaceAll('/', '\\')}`;
}

// A whole settings file for a program on a 2560x1440 screen; tests add their own service.
export const BASE_CONFIG = {
  api_url: '', ocr_engine: 'tesseract', tesseract_path: 'tesseract\\tesseract.exe', hotkey: 'Alt+N', mode: 'hotkey',
  ux_scale: 100, debug: 0, resolution_x: 2560, resolution_y: 1440, my_nickname: '', window_width: 0,
  window_height: 0, window_x: 0, window_y: 0, window_maximised: false, zones: [], result_zones: [],
  flagged_alerts: 'on', alert_threshold: 2,
};

export class WindowsProgram {
  // Starts quelbo.exe in `folder` (with `config` as its settings file, when given) and
  // opens its page at 1280x900; resolves once the page has started.
  static async start(folder, { config, env = process.env } = {}) {
    const exe = path.join(folder, 'quelbo.exe');
    copyFileSync(path.join(WINDOWS_BINARY_DIR, 'quelbo.exe'), exe);
    if (config) writeFileSync(path.join(folder, 'config.json'), JSON.stringify(config, null, 2));
    // The prefix's services start with its first program and would inherit that program's
    // output, holding it open after the program has ended: they start here, without ours.
    spawnSync('wine', ['cmd', '/c', 'exit', '0'], { env, stdio: 'ignore', timeout: 120_000 });
    const program = new WindowsProgram(folder);
    program.child = new Child('wine', [exe, '--no-browser'], { logFile: path.join(folder, 'quelbo.log'), env, tree: true });
    const [address] = await program.child.waitForLine(/http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]{64}/, { seconds: 120 });
    program.browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
    program.page = await program.browser.newPage({ viewport: { width: 1280, height: 900 } });
    program.page.on('pageerror', (error) => program.errors.push(error.message));
    await program.page.goto(address);
    await waitFor('the page to start', async () => /^v\d/.test(await program.page.locator('#status-text').textContent()),
      { seconds: 60 });
    return program;
  }

  constructor(folder) {
    this.folder = folder;
    this.errors = [];
  }

  readConfig() {
    return JSON.parse(readFileSync(path.join(this.folder, 'config.json'), 'utf8'));
  }

  // With the pointer off the page and transitions at their end.
  async screenshot(file) {
    await this.page.mouse.move(1279, 899);
    return this.page.screenshot({ path: file, animations: 'disabled' });
  }

  // Closes the page as the user closes the window; the program ends once its grace period
  // has passed without the page coming back.
  async close() {
    await this.page.close();
    await this.browser.close();
    await waitFor('quelbo.exe to end', () => this.child.exited !== null, { seconds: 60 });
  }

  async stop() {
    await this.child?.stop({ seconds: 5 });
    await this.browser?.close();
  }
}
