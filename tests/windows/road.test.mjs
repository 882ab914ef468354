// The road of one lobby under Wine: quelbo.exe of the Windows build with a fresh Wine
// prefix, the Win32 stand-in game window showing the lobby simulator's pictures, the
// stand-in OCR engine (quelbo-standin-tesseract.exe) answering the scene's text, the real
// quelbo-service natively on loopback, and the page in Linux Chromium through the loopback
// bridge in place of Edge. Alt+N through SendInput scans four players; a nickname is
// corrected; the end-of-match screen brings the forms; "Save Game" puts the match in the
// history; a ban brings the alert.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { LOBBY, LOBBY_NICKNAMES, RESULT, Service } from '../e2e/lib/components.mjs';
import { LOBBY_SIM, outputFolder } from '../e2e/lib/paths.mjs';
import { Child, runCommand, waitFor } from '../e2e/lib/processes.mjs';
import { BASE_CONFIG, WindowsProgram, windowsPath } from './lib/windows-program.mjs';

const CORRECTED = 'NOHOPE99';
const BAN_TEXT = 'You have been banned for suspicious activity.';

// The game as the program sees it: the lobby simulator draws each scene into a picture
// (and each slot with its text, for the stand-in OCR engine), which the stand-in window
// shows; it redraws when the picture changes.
class StandInGame {
  static async start(folder, env, scene) {
    const game = new StandInGame(folder);
    await game.draw(scene);
    game.window = new Child('wine', [process.env.QUELBO_GAME_WINDOW, game.picture, '0', '0'],
      { logFile: path.join(folder, 'game-window.log'), env, tree: true });
    await game.window.waitForLine(/showing 2560x1440/);
    return game;
  }

  constructor(folder) {
    this.folder = folder;
    this.picture = path.join(folder, 'game.png');
    this.answers = path.join(folder, 'answers');
  }

  async draw(scene) {
    const file = path.join(this.folder, 'scene.json');
    writeFileSync(file, JSON.stringify(scene));
    rmSync(this.answers, { recursive: true, force: true });
    mkdirSync(this.answers);
    await runCommand(LOBBY_SIM, ['--scene', file, '--png', this.picture, '--answers', this.answers,
      '--geometry', '2560x1440']);
  }

  // Shows another scene and waits until the window has drawn it.
  async show(scene) {
    const from = this.window.output.length;
    await this.draw(scene);
    await this.window.waitForLine(/showing 2560x1440/, { from });
  }

  stop() {
    return this.window.stop({ seconds: 5 });
  }
}

function pressAltN(env) {
  const pressed = spawnSync('wine', [process.env.QUELBO_PRESS_ALT_N], { env, stdio: 'ignore', timeout: 60_000 });
  assert.equal(pressed.status, 0);
}

// The device's public key, from the service's own database: the one device it knows.
function devicePublicKey(database) {
  return execFileSync('python3', ['-c',
    'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute("select public_key from devices").fetchone()[0])',
    database]).toString().trim();
}

test('the road of one lobby under Wine, with the stand-in OCR engine', async (t) => {
  const out = outputFolder('windows-road');
  rmSync(out, { recursive: true, force: true });
  mkdirSync(out, { recursive: true });
  // A fresh Wine prefix of the test's own, stopped (only its server) at the end.
  const env = { ...process.env, WINEPREFIX: path.join(out, 'prefix'), WINEDEBUG: '-all' };
  spawnSync('wineboot', ['--init'], { env, stdio: 'ignore', timeout: 180_000 });
  t.after(() => spawnSync('wineserver', ['-k'], { env, stdio: 'ignore' }));

  const database = path.join(out, 'service.db');
  const service = await Service.start(out, `sqlite:${database}`);
  t.after(() => service.stop());
  const game = await StandInGame.start(out, env, LOBBY);
  t.after(() => game.stop());
  env.QUELBO_STANDIN_OCR_ANSWERS = windowsPath(game.answers);

  const program = await WindowsProgram.start(out, {
    env,
    config: { ...BASE_CONFIG, api_url: service.url, tesseract_path: windowsPath(process.env.QUELBO_STANDIN_TESSERACT) },
  });
  t.after(() => program.stop());
  const { page } = program;
  page.setDefaultTimeout(60_000);
  const shot = (name) => program.screenshot(path.join(out, `${name}.png`));
  const cards = page.locator('div.player-card:not(#manual-killer-card) span.nickname-text');
  const nicknames = async (count) => {
    await waitFor(`${count} cards`, async () => (await cards.count()) === count, { seconds: 120 });
    return cards.allTextContents();
  };
  const card = (nickname) => page.locator('div.player-card').filter({
    has: page.locator('span.nickname-text', { hasText: new RegExp(`^${nickname.replace(/[[\]]/g, '\\$&')}$`) }),
  });

  // Alt+N through SendInput: the program finds the stand-in window, reads four slots.
  pressAltN(env);
  assert.deepEqual(await nicknames(4), LOBBY_NICKNAMES);
  await shot('01-hotkey-scan');

  // A correction of the second slot's nickname (its name gives way to the input meanwhile).
  const second = page.locator('div.player-card:not(#manual-killer-card)').nth(1);
  await second.locator("button[title='Fix Nickname']").click();
  await second.locator("input[aria-label='Nickname']").fill(CORRECTED);
  await second.locator('button.inline-nick-save').click();
  await waitFor('the corrected card', async () => (await cards.allTextContents())[1] === CORRECTED);
  await shot('02-nickname-corrected');

  // The end-of-match screen: the forms and "Save Game".
  await game.show(RESULT);
  pressAltN(env);
  await page.locator('#manual-killer-card').waitFor();
  assert.equal(await page.locator('div.survivor-review-inputs').count(), 4);
  await card(LOBBY_NICKNAMES[0]).getByRole('button', { name: '4 stars' }).click();
  await card(LOBBY_NICKNAMES[0]).getByPlaceholder('Review (optional)').fill('Saved me twice');
  await page.getByRole('button', { name: 'Save Game' }).click();
  await waitFor('"Match saved!"', async () => (await page.locator('#save-match-status').textContent()) === 'Match saved!');
  await shot('03-match-saved');

  // The match in History.
  await page.click('#nav-history');
  const entries = page.locator('div.history-item');
  await waitFor('the history entry', async () => (await entries.count()) === 1);
  const entry = await entries.first().textContent();
  for (const text of [LOBBY_NICKNAMES[0], CORRECTED, 'Saved me twice']) assert.ok(entry.includes(text), entry);
  await shot('04-history');

  // A ban: the next scan brings the alert.
  await service.ban(devicePublicKey(database));
  await page.click('#nav-party');
  await game.show(LOBBY);
  pressAltN(env);
  const alert = page.locator("div[role='alertdialog']");
  await alert.waitFor();
  assert.equal(await alert.locator('div.alert-message').textContent(), `BANNED: ${BAN_TEXT}`);
  await shot('05-ban-alert');
  await alert.getByRole('button', { name: 'OK' }).click();
  assert.deepEqual(program.errors, []);

  // Closing the window ends the program once the grace period has passed.
  await program.close();
});
