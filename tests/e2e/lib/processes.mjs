// Child processes of the suite: started with their output kept in a log file and
// scanned for a line, and ended by their own id when the suite is done.
import { spawn, execFile } from 'node:child_process';
import { createWriteStream, readFileSync, readdirSync } from 'node:fs';
import { promisify } from 'node:util';

const run = promisify(execFile);

// Polls `probe` until it returns a value other than undefined/false; fails after
// `seconds` with what was awaited and the last error of the probe, if any.
export async function waitFor(what, probe, { seconds = 60, every = 100 } = {}) {
  const deadline = Date.now() + seconds * 1000;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false && value !== null) return value;
      lastError = undefined;
    } catch (err) {
      lastError = err;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${seconds} s waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}

// The processes below `root` (itself first), each with its name, from /proc.
export function processTree(root) {
  const processes = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const parent = Number(stat.slice(close + 2).split(' ')[1]);
      processes.push({ pid: Number(entry), parent, name: stat.slice(stat.indexOf('(') + 1, close) });
    } catch {
      // ended meanwhile
    }
  }
  const below = (pid) => [
    ...processes.filter((each) => each.pid === pid),
    ...processes.filter((each) => each.parent === pid).flatMap((each) => below(each.pid)),
  ];
  return below(root).map(({ pid, name }) => ({ pid, name }));
}

export class Child {
  // Starts `command` with `args`; its standard output and error go to `logFile` and are
  // kept for waitForLine(). With `tree`, stop() ends every process the command started
  // too, for wrappers whose children would otherwise outlive them.
  constructor(command, args, { logFile, env = process.env, cwd, tree = false } = {}) {
    this.name = command;
    this.output = '';
    this.exited = null;
    this.log = createWriteStream(logFile, { flags: 'a' });
    this.tree = tree;
    this.process = spawn(command, args, { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
    const keep = (chunk) => {
      this.output += chunk;
      this.log.write(chunk);
    };
    this.process.stdout.on('data', keep);
    this.process.stderr.on('data', keep);
    this.ended = new Promise((resolve) => {
      this.process.on('close', (code, signal) => {
        this.exited = { code, signal };
        resolve(this.exited);
      });
      this.process.on('error', (err) => {
        this.output += `${err.message}\n`;
        this.exited = { code: null, signal: null, error: err };
        resolve(this.exited);
      });
    });
  }

  get pid() {
    return this.process.pid;
  }

  // Waits for an output line matching `pattern` and returns its match; fails when the
  // process ends first or after `seconds`.
  waitForLine(pattern, { seconds = 60, from = 0 } = {}) {
    return waitFor(`${this.name} to print ${pattern}`, () => {
      const match = this.output.slice(from).match(pattern);
      if (match) return match;
      if (this.exited) throw new Error(`${this.name} ended (${JSON.stringify(this.exited)}):\n${this.output}`);
      return undefined;
    }, { seconds });
  }

  #signal(name) {
    const targets = this.tree ? processTree(this.process.pid) : [{ pid: this.process.pid }];
    for (const { pid } of targets.reverse()) {
      try {
        process.kill(pid, name);
      } catch {
        // already gone
      }
    }
  }

  // Ends the process (and with `tree` those it started): SIGTERM, then SIGKILL after
  // `seconds`; waits for it.
  async stop({ seconds = 20 } = {}) {
    if (!this.exited) {
      this.#signal('SIGTERM');
      const timer = setTimeout(() => this.exited || this.#signal('SIGKILL'), seconds * 1000);
      await this.ended;
      clearTimeout(timer);
    }
    await new Promise((resolve) => this.log.end(resolve));
    return this.exited;
  }
}

// Runs a command to its end and returns its standard output; fails with its error output.
export async function runCommand(command, args, options = {}) {
  const { stdout } = await run(command, args, { timeout: 120_000, maxBuffer: 1 << 24, ...options });
  return stdout;
}
