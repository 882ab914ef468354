// The real components around the program: a window manager, the lobby simulator, the
// review service and a throwaway PostgreSQL cluster.
import { readFileSync, writeFileSync, renameSync, mkdtempSync, rmSync, chownSync, existsSync, readdirSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import os from 'node:os';
import path from 'node:path';
import { Child, runCommand, waitFor } from './processes.mjs';
import { LOBBY_SIM, SERVICE } from './paths.mjs';

// On the suite's 3880x1440 screen (QUELBO_TEST_SCREEN) the simulated game fills 2560x1440
// on the right, leaving the left part free for QUELBO's window so that it never covers
// the players' names.
export const GAME_GEOMETRY = '2560x1440+1320+0';

// Openbox with the two things the suite relies on: the game's window without a frame at
// its own position (as a full-screen game is), and Alt+F4 closing the focused window.
const OPENBOX_RC = `<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <placement><policy>Smart</policy></placement>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
  <applications>
    <application title="DeadByDaylight"><decor>no</decor><focus>no</focus></application>
  </applications>
</openbox_config>
`;

export async function startWindowManager(folder) {
  const rc = path.join(folder, 'openbox-rc.xml');
  writeFileSync(rc, OPENBOX_RC);
  const wm = new Child('openbox', ['--sm-disable', '--config-file', rc], { logFile: path.join(folder, 'openbox.log') });
  await waitFor('the window manager', async () =>
    (await runCommand('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).includes('window id'));
  return wm;
}

// The desktop notifications sent on a device's session bus: dbus-monitor prints every
// Notify call to the notification service (GIO's GNotification makes them), whether or
// not a service is there to show it.
export class NotificationMonitor {
  static async start(folder, device) {
    const address = readFileSync(device.busFile, 'utf8');
    const child = new Child('dbus-monitor', ['--address', address,
      "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"],
    { logFile: path.join(folder, `${device.name}-notifications.log`) });
    // The monitor is listening once the bus has told it its name.
    await child.waitForLine(/NameAcquired/);
    return new NotificationMonitor(child);
  }

  constructor(child) {
    this.child = child;
  }

  // The text of the first Notify call, its strings included, whose output matches `pattern`.
  waitFor(pattern) {
    return this.child.waitForLine(pattern);
  }

  stop() {
    return this.child.stop();
  }
}

export const LOBBY = {
  screen: 'lobby',
  scale: 100,
  slots: [
    { character: 'DWIGHT FAIRFIELD', nickname: 'Ghostly42' },
    { character: 'MEG THOMAS', nickname: 'no_hope_99' },
    { character: 'FENG MIN', nickname: 'Ghostface_Fan' },
    { character: 'CLAUDETTE MOREL', nickname: '[TTV]Hook-Me' },
  ],
};
// What the program reads from LOBBY: trimmed and upper-cased.
export const LOBBY_NICKNAMES = ['GHOSTLY42', 'NO_HOPE_99', 'GHOSTFACE_FAN', '[TTV]HOOK-ME'];
export const RESULT = { screen: 'result', scale: 100 };
export const EMPTY = { screen: 'empty' };

// The simulated game window, showing the scene it is given.
export class LobbySim {
  static async start(folder, scene) {
    const sim = new LobbySim(folder);
    sim.write(scene);
    sim.child = new Child(LOBBY_SIM, ['--scene', sim.file, '--geometry', GAME_GEOMETRY], {
      logFile: path.join(folder, 'lobby-sim.log'),
    });
    await sim.child.waitForLine(new RegExp(`showing ${scene.screen}`));
    return sim;
  }

  constructor(folder) {
    this.file = path.join(folder, 'scene.json');
  }

  // Replaces the file in one step, so the simulator never reads half of it.
  write(scene) {
    writeFileSync(`${this.file}.new`, JSON.stringify(scene));
    renameSync(`${this.file}.new`, this.file);
  }

  // Shows another scene and waits until it is drawn.
  async show(scene) {
    const from = this.child.output.length;
    this.write(scene);
    await this.child.waitForLine(new RegExp(`showing ${scene.screen}`), { from });
  }

  stop() {
    return this.child.stop();
  }
}

// quelbo-service on a free loopback port.
export class Service {
  static async start(folder, database) {
    const service = new Service(database);
    service.child = new Child(SERVICE, ['serve', '--listen', '127.0.0.1:0', '--database', database], {
      logFile: path.join(folder, 'service.log'),
    });
    const [, port] = await service.child.waitForLine(/listening on 127\.0\.0\.1:(\d+)/);
    service.url = `http://127.0.0.1:${port}/api`;
    return service;
  }

  constructor(database) {
    this.database = database;
  }

  ban(publicKey) {
    return runCommand(SERVICE, ['ban', '--public-key', publicKey, '--database', this.database]);
  }

  stop() {
    return this.child.stop();
  }
}

// A PostgreSQL cluster in a temporary folder, reached through a socket there only. The
// server refuses to run as root, so a root test runs its tools as the postgres user.
export class Postgres {
  static binaries() {
    const root = '/usr/lib/postgresql';
    const versions = existsSync(root) ? readdirSync(root).sort((a, b) => Number(b) - Number(a)) : [];
    const found = versions.find((version) => existsSync(path.join(root, version, 'bin/pg_ctl')));
    if (!found) throw new Error('the PostgreSQL server is not installed');
    return path.join(root, found, 'bin');
  }

  static async start() {
    const cluster = new Postgres(Postgres.binaries(), mkdtempSync(path.join(os.tmpdir(), 'quelbo-e2e-pg-')));
    if (process.getuid() === 0) {
      const id = (name) => Number(execFileSync('id', [name, 'postgres']).toString());
      chownSync(cluster.folder, id('-u'), id('-g'));
    }
    const data = path.join(cluster.folder, 'data');
    await cluster.tool('initdb', ['-D', data, '-U', 'postgres', '--auth=trust', '--no-sync', '-E', 'UTF8']);
    const options = `-c listen_addresses= -k ${cluster.folder} -c fsync=off -c synchronous_commit=off`;
    await cluster.tool('pg_ctl', ['-D', data, '-l', path.join(cluster.folder, 'server.log'), '-o', options,
      '-w', '-t', '60', 'start']);
    cluster.running = true;
    return cluster;
  }

  constructor(binaries, folder) {
    this.binaries = binaries;
    this.folder = folder;
    this.running = false;
  }

  get url() {
    return `postgresql:///postgres?host=${this.folder}&user=postgres`;
  }

  tool(name, args) {
    const program = path.join(this.binaries, name);
    if (process.getuid() !== 0) return runCommand(program, args);
    const runuser = existsSync('/usr/sbin/runuser') ? '/usr/sbin/runuser' : 'runuser';
    return runCommand(runuser, ['-u', 'postgres', '--', program, ...args]);
  }

  async stop() {
    if (this.running) await this.tool('pg_ctl', ['-D', path.join(this.folder, 'data'), '-m', 'fast', '-w', 'stop']);
    this.running = false;
    rmSync(this.folder, { recursive: true, force: true });
  }
}
