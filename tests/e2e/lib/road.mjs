// Steps that several tests and the benchmark take on the way to a lobby.
import assert from 'node:assert/strict';
import { existsSync, rmSync } from 'node:fs';
import path from 'node:path';
import { LobbySim, Postgres, Service, startWindowManager } from './components.mjs';
import { outputFolder } from './paths.mjs';
import { waitFor } from './processes.mjs';
import { Device, Program, ProgramFolder } from './program.mjs';

// Every key of the settings file.
export const SETTINGS_KEYS = [
  'api_url', 'ocr_engine', 'tesseract_path', 'hotkey', 'mode', 'ux_scale', 'debug', 'resolution_x',
  'resolution_y', 'my_nickname', 'window_width', 'window_height', 'window_x', 'window_y', 'window_maximised',
  'zones', 'result_zones', 'flagged_alerts', 'alert_threshold',
];

// Starts the program and waits for the page. A WebDriver failure here is worth its log.
export async function launch(device, folder) {
  try {
    return await Program.launch(device, folder);
  } catch (err) {
    err.message += `\n--- ${device.name} log ---\n${device.log().slice(-4000)}`;
    throw err;
  }
}

// Ends the program through its WebDriver session and waits until its processes are gone.
export async function quit(program) {
  try {
    await program.session.end();
  } catch (err) {
    // The driver first asks the view to close, which the program's one window ignores
    // (only its user closes it), reports that, and then ends the program itself.
    if (err.code !== 'no such window') throw err;
  }
  await waitFor('the program to end', () => program.processes().length === 0);
}

// The first start in a folder with no settings file: the file is written with every key.
export async function startWithoutSettings(device, folder) {
  assert.equal(existsSync(folder.configFile), false, 'a settings file exists before the first start');
  const program = await launch(device, folder);
  assert.deepEqual(Object.keys(folder.readConfig()).sort(), [...SETTINGS_KEYS].sort());
  return program;
}

// Ends the program and points its settings at the service, as make run does.
export async function pointAtService(program, folder, service) {
  await quit(program);
  folder.editConfig({ api_url: service.url });
}

// Everything a test drives the program against: a window manager, the lobby simulator
// showing `scene`, a review service on SQLite (or on a throwaway PostgreSQL cluster), a
// program folder without settings and a first device identity. stopWorld ends it all.
export async function startWorld(name, { scene, postgres = false }) {
  const out = outputFolder(name);
  const world = { out, parts: [] };
  const started = (part) => {
    world.parts.push(part);
    return part;
  };
  try {
    started(await startWindowManager(out));
    world.sim = started(await LobbySim.start(out, scene));
    let database;
    if (postgres) {
      database = started(await Postgres.start()).url;
    } else {
      const file = path.join(out, 'service.db');
      rmSync(file, { force: true });
      database = `sqlite:${file}`;
    }
    world.service = started(await Service.start(out, database));
    world.folder = new ProgramFolder(out);
    world.device = started(await Device.start(out, 'device-1'));
  } catch (err) {
    await stopWorld(world);
    throw err;
  }
  return world;
}

export async function stopWorld(world) {
  for (const part of world.parts.reverse()) await part.stop();
}
