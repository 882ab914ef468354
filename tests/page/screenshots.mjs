// Takes the README's screenshots of the built page at 1280x900, with a fake bridge:
//   node tests/page/screenshots.mjs [output folder, default docs/screenshots]
// (QUELBO_PAGE_DIST names the built page when it is not build/default/frontend/dist.)
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer, launchBrowser, PageSession, VERSION } from './harness.mjs';
import { lobby, player, review, game } from './fixtures.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const OUT = path.resolve(process.argv[2] ?? path.join(HERE, '../../docs/screenshots'));

const comments = ['Great looper, saved me twice', 'Left early', 'Helpful on gens', 'Played for the team'];
const manyReviews = Array.from({ length: 14 }, (_, i) =>
  review({ id: i + 1, nickname: 'ALPHA', rating: 5 - (i % 5), comment: comments[i % comments.length],
    is_my_review: i === 2, created_at: new Date(Date.UTC(2026, 11, 14 - i, 19, 5)).toISOString(), tags: ['1,5', '11', '2', ''][i % 4] }),
);

const history = {
  games: [
    game({
      reviews: [
        review({ nickname: 'ALPHA', rating: 5, comment: 'Carried the match', tags: '1,5' }),
        review({ nickname: 'killerman', role: 'killer', rating: 2, comment: 'Camped the hook\nall game', tags: '14,13' }),
      ],
    }),
    game({ id: 2, played_at: '2026-12-09T21:40:00Z', killer: 'NIGHTSHADE', survivor_1: 'CHARLIE', survivor_2: 'DELTA', survivor_4: 'ECHO',
      reviews: [review({ nickname: 'DELTA', rating: 1, comment: 'Rage quit at the first hook', tags: '11' })] }),
  ],
  total: 12,
};

const shots = {
  async party(s) {
    const [rated, unknown, own, anonymous] = lobby();
    await s.emit('lobby_detected', [rated, own, anonymous, unknown]);
  },
  async 'match-end'(s) {
    await s.emit('lobby_detected', lobby().slice(0, 1));
    await s.emit('match_ended', ['ALPHA']);
    await s.page.locator('#player-card-0 .star').nth(3).click();
    await s.page.locator('#player-card-0 .survivor-review-inputs .tag-pill').first().click();
    await s.page.fill('#player-card-0 .comment-input', 'Great teammate');
    await s.page.fill('#killer-nickname', 'KILLERMAN');
    await s.page.selectOption('#killer-character', 'THE WRAITH');
    await s.click('#manual-killer-card .inline-nick-save');
    await s.page.locator('#save-match-container').scrollIntoViewIfNeeded();
  },
  async history(s) {
    await s.click('#nav-history');
  },
  async settings(s) {
    await s.click('#nav-settings');
  },
  async 'reviews-dialog'(s) {
    await s.emit('lobby_detected', [player('ALPHA', { avg_rating_survivor: 3.8, survivor_reviews: manyReviews })]);
    await s.click('#player-card-0 .view-all-link');
  },
  async 'update-banner'() {},
  async 'party-progress'(s) {
    await s.emit('status', 'Capturing screen...');
    await s.emit('status', 'Running OCR...');
  },
  async 'party-error'(s) {
    await s.emit('status', 'Capturing screen...');
    await s.emit('status', 'Capture error: game window not found');
  },
  async 'party-met-before'(s) {
    const [rated, unknown, own] = lobby();
    await s.emit('lobby_detected', [rated, own, unknown]);
    await s.emit('status', 'Done! Players found: 3');
  },
  async 'party-alert'(s) {
    const [rated, unknown, own] = lobby();
    await s.emit('lobby_detected', [rated, own, unknown]);
    await s.emit('status', 'Done! Players found: 3');
    await s.emit('player_flagged', { nickname: 'ALPHA', reason: "you rated them ★2 'tunneler'" });
  },
};

// What this device knows of the players it met: ALPHA three times, rated ★2 last time.
const metBefore = {
  ALPHA: { matches: 3, last_played_at: '2026-12-01T18:30:00Z',
    my_last_review: review({ nickname: 'ALPHA', role: 'killer', rating: 2, comment: 'tunneler', is_my_review: true, tags: '13' }) },
};

const handlers = {
  'update-banner': {
    CheckUpdate: () => ({ latest_version: '1.1.0', download_url: 'https://127.0.0.1/quelbo-1.1.0',
      release_notes: 'Faster lobby scans\nHistory shows the reviews you saved' }),
  },
};

const server = await startServer();
const browser = await launchBrowser();
try {
  for (const [name, show] of Object.entries(shots)) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    const origin = `http://127.0.0.1:${server.address().port}`;
    const s = await PageSession.open(context, origin, {
      handlers: {
        GetGamesHistory: () => history,
        GetMetBefore: (nicknames) => Object.fromEntries(nicknames.map((nickname) => [nickname, metBefore[nickname] ?? null])),
        GetPlayer: () => player('KILLERMAN', { killer_reviews: [review({ nickname: 'KILLERMAN', role: 'killer', rating: 2, comment: 'Tunneled me off hook', tags: '13' })] }),
        ...handlers[name],
      },
    });
    await show(s);
    await s.page.waitForTimeout(800); // entrance animations
    await s.page.screenshot({ path: path.join(OUT, `${name}.png`) });
    await context.close();
    console.log(`${name}.png (page version v${VERSION})`);
  }
} finally {
  await browser.close();
  server.close();
}
