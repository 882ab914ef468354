// Takes the README's Windows screenshots: the page served by quelbo.exe of the Windows
// build under Wine, in Linux Chromium through the loopback bridge, beside a native
// quelbo-service (build both presets first). On a private display and Wine prefix:
//   tests/run-x11 env WINEPREFIX=$PWD/build/windows/wineprefix WINEDEBUG=-all \
//     node tests/windows/screenshots.mjs [output folder, default docs/screenshots]
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Service } from '../e2e/lib/components.mjs';
import { waitFor } from '../e2e/lib/processes.mjs';
import { BASE_CONFIG, WindowsProgram } from './lib/windows-program.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const OUT = path.resolve(process.argv[2] ?? path.join(HERE, '../../docs/screenshots'));

const folder = mkdtempSync(path.join(os.tmpdir(), 'quelbo-windows-shots-'));
const service = await Service.start(folder, `sqlite:${path.join(folder, 'service.db')}`);
let program;
try {
  program = await WindowsProgram.start(folder, { config: { ...BASE_CONFIG, api_url: service.url, my_nickname: 'MeMyself' } });
  const { page } = program;
  page.setDefaultTimeout(20_000);
  await program.screenshot(path.join(OUT, 'windows-party.png'));
  await page.click('#nav-history');
  await waitFor('the history', async () => /No history available/.test(await page.locator('#view-history').textContent()),
    { seconds: 30 });
  await program.screenshot(path.join(OUT, 'windows-history.png'));
  await page.click('#nav-settings');
  await page.locator('#view-profile').waitFor();
  await program.screenshot(path.join(OUT, 'windows-settings.png'));
  if (program.errors.length > 0) throw new Error(`the page failed: ${program.errors.join('; ')}`);
  await program.close();
  console.log(`screenshots in ${OUT}`);
} finally {
  await program?.stop();
  await service.stop();
  rmSync(folder, { recursive: true, force: true });
}
