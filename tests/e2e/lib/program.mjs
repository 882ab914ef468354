// The real QUELBO program: a copy in a folder of its own (its settings file lives beside
// it), a device identity (a private keyring with its own WebDriver server) and the
// running window driven through WebDriver.
import { copyFileSync, existsSync, mkdirSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { Child, processTree, runCommand, waitFor } from './processes.mjs';
import { BINARY_DIR, PROGRAM, SOURCE_DIR } from './paths.mjs';
import { Session, byText } from './webdriver.mjs';

// A copy of the program with the tessdata and ocr links it reads slots with, and no settings
// file.
export class ProgramFolder {
  constructor(folder) {
    this.folder = path.join(folder, 'program');
    rmSync(this.folder, { recursive: true, force: true });
    mkdirSync(this.folder, { recursive: true });
    this.binary = path.join(this.folder, 'quelbo');
    copyFileSync(PROGRAM, this.binary);
    for (const link of ['tessdata', 'ocr']) {
      symlinkSync(readlinkSync(path.join(BINARY_DIR, link)), path.join(this.folder, link));
    }
    this.configFile = path.join(this.folder, 'config.json');
  }

  readConfig() {
    return JSON.parse(readFileSync(this.configFile, 'utf8'));
  }

  // Changes some settings as a user editing the file would, keeping the others.
  editConfig(changes) {
    writeFileSync(this.configFile, JSON.stringify({ ...this.readConfig(), ...changes }, null, 2));
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Nothing the program does may leave the machine: requests go through a proxy that is a
// closed loopback port, except those to the local service.
const NO_OUTSIDE = {
  http_proxy: 'http://127.0.0.1:9',
  https_proxy: 'http://127.0.0.1:9',
  HTTP_PROXY: 'http://127.0.0.1:9',
  HTTPS_PROXY: 'http://127.0.0.1:9',
  no_proxy: '127.0.0.1,localhost',
  NO_PROXY: '127.0.0.1,localhost',
};

// One device identity: a private keyring (so a key pair of its own) and the WebDriver
// server that starts the program inside it.
export class Device {
  static async start(folder, name) {
    const device = new Device(folder, name);
    const port = await freePort();
    const inner = `printf %s "$DBUS_SESSION_BUS_ADDRESS" > '${device.busFile}'; exec WebKitWebDriver --port=${port}`;
    device.child = new Child(path.join(SOURCE_DIR, 'tests/run-keyring'), ['env', `DISPLAY=${process.env.DISPLAY}`, 'sh', '-c', inner], {
      logFile: device.logFile,
      env: { ...process.env, ...NO_OUTSIDE },
      tree: true,
    });
    device.url = `http://127.0.0.1:${port}`;
    await waitFor(`the WebDriver server of ${name}`, async () => {
      if (device.child.exited) throw new Error(`it ended:\n${device.child.output}`);
      const response = await fetch(`${device.url}/status`);
      return response.ok && existsSync(device.busFile);
    });
    return device;
  }

  constructor(folder, name) {
    this.name = name;
    this.busFile = path.join(folder, `${name}.bus`);
    this.logFile = path.join(folder, `${name}.log`);
    rmSync(this.busFile, { force: true });
  }

  // The public half of the device key kept in this keyring, as the service knows it.
  async publicKey() {
    const secret = await runCommand('secret-tool', ['lookup', 'target', 'QUELBOAppCreds'], {
      encoding: 'buffer',
      env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: readFileSync(this.busFile, 'utf8') },
    });
    if (secret.length !== 64) throw new Error(`the stored device key has ${secret.length} bytes, not 64`);
    return secret.subarray(32).toString('hex');
  }

  // The program's log (its standard error), which the WebDriver server passes on.
  log() {
    return this.child.output;
  }

  stop() {
    return this.child.stop();
  }
}

// The program started by a device's WebDriver server with automation on.
export class Program {
  static async launch(device, folder) {
    const session = await Session.start(device.url, {
      browserName: 'quelbo',
      'webkitgtk:browserOptions': { binary: folder.binary, args: ['--automation'] },
    });
    await session.setTimeouts({ script: 120_000, pageLoad: 120_000, implicit: 0 });
    const program = new Program(device, session);
    // The page is up once its start-up has shown the version.
    await waitFor('the page to start', async () => /^v\d/.test(await (await session.find("//*[@id='status-text']")).text()), { seconds: 120 });
    await program.recordStatus();
    return program;
  }

  constructor(device, session) {
    this.device = device;
    this.session = session;
  }

  // Keeps every "status" message the program sends to the page from now on, with the
  // page's time of arrival, so a test can wait for the end of a scan the page does not show.
  recordStatus() {
    return this.session.execute(`
      window.e2eStatus = [];
      window.quelbo.on('status', (text) => window.e2eStatus.push({ text, at: Date.now() }));`);
  }

  // The messages recorded from `mark` on: { text, at } each.
  statusLog(mark = 0) {
    return this.session.execute('return window.e2eStatus.slice(arguments[0]);', mark);
  }


  // Presses the hotkey as the user does; returns the mark from which waitForScan looks.
  async pressHotkey() {
    const mark = (await this.statusLog()).length;
    await pressKeys('alt+n');
    return mark;
  }

  // The last message of the first scan that ended after `mark`: "Done! ..." or an error.
  waitForScan(mark) {
    return waitFor('the scan to finish', async () => {
      const after = await this.statusLog(mark);
      return after.find(({ text }) => /^Done!|error/i.test(text))?.text;
    }, { seconds: 120 });
  }

  async scanWithHotkey() {
    return this.waitForScan(await this.pressHotkey());
  }

  // The nicknames on the party cards, in order; a card still fading in shows ''.
  async cardNicknames() {
    const names = await this.session.findAll("//div[contains(@class,'player-card') and not(@id='manual-killer-card')]//span[@class='nickname-text']");
    return Promise.all(names.map((name) => name.text()));
  }

  // The nicknames once `count` cards are on screen.
  waitForCards(count) {
    return waitFor(`${count} cards`, async () => {
      const names = await this.cardNicknames();
      return names.length === count && names.every((name) => name !== '') && names;
    });
  }

  // The element at `xpath` once it is on screen (cards fade in).
  shown(xpath, seconds = 60) {
    return waitFor(xpath, async () => {
      const element = await this.session.find(xpath);
      return (await element.displayed()) && element;
    }, { seconds });
  }

  card(nickname) {
    return this.session.find(`//div[contains(@class,'player-card')][.//span[@class='nickname-text' and normalize-space()='${nickname}']]`);
  }

  button(label) {
    return this.session.find(byText('button', label));
  }

  // The page's alert once shown: its text and its "OK" button.
  async alert() {
    const dialog = await this.shown("//div[@role='alertdialog']");
    return {
      text: await (await dialog.find(".//div[@class='alert-message']")).text(),
      ok: await dialog.find(".//button[normalize-space()='OK']"),
    };
  }

  // This program's processes: the program and the web processes it started; none once
  // it has ended.
  processes() {
    const program = processTree(this.device.child.pid).find((each) => each.name === 'quelbo');
    return program ? processTree(program.pid) : [];
  }

  // Closes the window as the user does: Alt+F4, then the answer to the question.
  async close(answerKeys) {
    await runCommand('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^QUELBO$', 'windowactivate', '--sync']);
    await pressKeys('alt+F4');
    await runCommand(path.join(SOURCE_DIR, 'tests/shell/answer-dialog'), ['Close Application', answerKeys]);
  }
}

export function pressKeys(keys) {
  return runCommand('xdotool', ['key', '--clearmodifiers', keys]);
}
