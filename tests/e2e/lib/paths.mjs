// Where the suite finds the built programs and keeps its output.
import path from 'node:path';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const SOURCE_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const BINARY_DIR = process.env.QUELBO_BINARY_DIR ?? path.join(SOURCE_DIR, 'build/default');
export const PROGRAM = path.join(BINARY_DIR, 'quelbo');
export const SERVICE = path.join(BINARY_DIR, 'service/quelbo-service');
export const LOBBY_SIM = path.join(BINARY_DIR, 'tools/lobbysim/quelbo-lobby-sim');

// A fresh folder for one test's logs, screenshots and files.
export function outputFolder(name) {
  const folder = path.join(process.env.QUELBO_E2E_OUTPUT ?? path.join(BINARY_DIR, 'tests/e2e/output'), name);
  mkdirSync(folder, { recursive: true });
  return folder;
}
