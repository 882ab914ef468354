// The wall time of one hotkey scan as the user sees it, from the key press to the four
// cards drawn (median of 10, scenes alternating so every scan draws new cards), and the
// memory of the whole running program (the window process and its web processes) idle in
// a lobby. Each figure is printed with the load average beside it. Run by bench/e2e/run.
import { readFileSync } from 'node:fs';
import { LOBBY, LOBBY_NICKNAMES } from '../../tests/e2e/lib/components.mjs';
import { pressKeys } from '../../tests/e2e/lib/program.mjs';
import { launch, pointAtService, quit, startWithoutSettings, startWorld, stopWorld } from '../../tests/e2e/lib/road.mjs';

const RUNS = Number(process.env.RUNS ?? 10);
const IDLE_SECONDS = 10;
const OTHER_LOBBY = {
  ...LOBBY,
  slots: [
    { character: 'JAKE PARK', nickname: 'QuietJake' },
    { character: 'NEA KARLSSON', nickname: 'Nea_Runs_Fast' },
    { character: 'ACE VISCONTI', nickname: 'LuckyAce77' },
    { character: 'BILL OVERBECK', nickname: 'OldBill' },
  ],
};
const OTHER_NICKNAMES = ['QUIETJAKE', 'NEA_RUNS_FAST', 'LUCKYACE77', 'OLDBILL'];

const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Resolves in the page, with the page's clock, on the first frame after the cards show
// `expected`.
const CARDS_SHOWN = `
  const [expected, done] = arguments;
  const container = document.getElementById('player-container');
  const shown = () => [...container.querySelectorAll('.player-card .nickname-text')].map((each) => each.textContent);
  const observer = new MutationObserver(() => {
    if (JSON.stringify(shown()) !== JSON.stringify(expected)) return;
    observer.disconnect();
    requestAnimationFrame(() => done(Date.now()));
  });
  observer.observe(container, { childList: true, subtree: true, characterData: true });`;

// One scan's total and its phases in ms, split by the program's status messages: the key
// press reaching the program and the screen checks; capture and preparation of the zones;
// the OCR of four zones with the look-up; drawing the cards.
async function scanOnce(program, sim, scene, expected) {
  await sim.show(scene);
  const mark = (await program.statusLog()).length;
  const drawn = program.session.executeAsync(CARDS_SHOWN, expected);
  const pressed = Date.now();
  await pressKeys('alt+n');
  const shown = await drawn;
  await program.waitForScan(mark);
  const log = await program.statusLog(mark);
  const at = (pattern) => log.find(({ text }) => pattern.test(text)).at;
  const [capturing, reading, done] = [at(/^Capturing/), at(/^Running OCR/), at(/^Done!/)];
  return {
    total: shown - pressed,
    'key to capture': capturing - pressed,
    'capture and preparation': reading - capturing,
    'OCR and look-up': done - reading,
    drawing: shown - done,
  };
}

// Proportional set size (shared pages split between their users) and resident size, in KiB.
function memoryOf(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'))[1]);
  return { pss: field('Pss'), rss: field('Rss') };
}

const world = await startWorld('bench-scan-latency', { scene: LOBBY });
try {
  const { sim, service, folder, device } = world;
  await pointAtService(await startWithoutSettings(device, folder), folder, service);
  const program = await launch(device, folder);

  await scanOnce(program, sim, OTHER_LOBBY, OTHER_NICKNAMES); // warm-up: caches, first look-up
  const scans = [];
  for (let run = 0; run < RUNS; run += 1) {
    const [scene, expected] = run % 2 ? [OTHER_LOBBY, OTHER_NICKNAMES] : [LOBBY, LOBBY_NICKNAMES];
    scans.push(await scanOnce(program, sim, scene, expected));
    console.log(`scan ${run + 1}: ${JSON.stringify(scans.at(-1))} (load ${loadAverage()})`);
  }
  const totals = scans.map((scan) => scan.total);
  console.log(`scan, key press to cards shown: median ${median(totals)} ms of ${RUNS}, ` +
    `min ${Math.min(...totals)}, max ${Math.max(...totals)} (load ${loadAverage()})`);
  for (const phase of Object.keys(scans[0]).filter((key) => key !== 'total')) {
    console.log(`  ${phase}: median ${median(scans.map((scan) => scan[phase]))} ms`);
  }

  await new Promise((resolve) => setTimeout(resolve, IDLE_SECONDS * 1000));
  const processes = program.processes();
  let total = { pss: 0, rss: 0 };
  for (const { pid, name } of processes) {
    const memory = memoryOf(pid);
    console.log(`  ${name} (${pid}): PSS ${(memory.pss / 1024).toFixed(1)} MiB, RSS ${(memory.rss / 1024).toFixed(1)} MiB`);
    total = { pss: total.pss + memory.pss, rss: total.rss + memory.rss };
  }
  console.log(`memory idle in a lobby, ${processes.length} processes: PSS ${(total.pss / 1024).toFixed(1)} MiB, ` +
    `RSS ${(total.rss / 1024).toFixed(1)} MiB (load ${loadAverage()})`);
  await quit(program);
} finally {
  await stopWorld(world);
}
