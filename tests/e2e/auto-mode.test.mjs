// Auto-detect mode against a review service on PostgreSQL: chosen in the Settings view,
// the watcher finds the lobby and the end of the match by itself, and the match saved
// from the forms it opened is in the history.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EMPTY, LOBBY, LOBBY_NICKNAMES, RESULT } from './lib/components.mjs';
import { waitFor } from './lib/processes.mjs';
import { launch, pointAtService, startWithoutSettings, startWorld, stopWorld } from './lib/road.mjs';
import { Stages } from './lib/stages.mjs';

test('auto mode finds the lobby and the match end by itself, on PostgreSQL', async (t) => {
  const world = await startWorld('auto-mode', { scene: EMPTY, postgres: true });
  t.after(() => stopWorld(world));
  const { out, sim, service, folder, device } = world;
  const stages = new Stages(out);
  await pointAtService(await startWithoutSettings(device, folder), folder, service);
  const program = await launch(device, folder);
  stages.program = program;

  await stages.run('auto-mode-chosen', async () => {
    await (await program.button('Settings')).click();
    await (await program.session.find("//input[@placeholder='Enter your nickname']")).type('MeMyself');
    await (await program.session.find("//select[@id='input-mode']/option[normalize-space()='Auto-Detect (Lobby Scanner)']")).click();
    await (await program.button('Save Settings')).click();
    await waitFor('the saved settings', () => folder.readConfig().mode === 'auto');
    assert.equal(folder.readConfig().my_nickname, 'MeMyself');
    await (await program.button('Party')).click();
  });

  await stages.run('lobby-found', async () => {
    await sim.show(LOBBY);
    assert.deepEqual(await program.waitForCards(4), LOBBY_NICKNAMES);
  });

  await stages.run('match-end-found', async () => {
    await sim.show(RESULT);
    await program.shown("//div[@id='manual-killer-card']", 120);
  });

  await stages.run('match-saved', async () => {
    await (await (await program.card('GHOSTLY42')).find(".//button[@aria-label='3 stars']")).click();
    const killerCard = await program.session.find("//div[@id='manual-killer-card']");
    await (await killerCard.find(".//input[@placeholder='Killer Nickname']")).type('AutoKiller');
    await (await program.button('Save Game')).click();
    await program.waitForCards(0);
  });

  await stages.run('history', async () => {
    await (await program.button('History')).click();
    const entry = await program.shown("//div[@class='history-item']");
    const text = await entry.text();
    assert.match(text, /AutoKiller/i);
    assert.ok(text.includes('GHOSTLY42') && text.includes('★ 3'), text);
  });
});
