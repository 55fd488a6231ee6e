// The world hall of fame in Debian's headless Chromium: the page served by
// brixfall-server beside its API, a game played on the page and sent with
// one click, its rank shown, the game in the world table, and its tape the
// game that was played.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { headless, launchBrowser, openGame, pause, removeProfiles, runnerReplay, scratchFolder, siteDir, waitForScreen } from './support.mjs';

const here = path.dirname(new URL(import.meta.url).pathname);
const serverBinary = path.resolve(process.env.BRIXFALL_SERVER ?? path.join(here, '../../build/brixfall-server'));
const present = fs.existsSync(serverBinary);

let server;
let url;
let browser;
let folder;

before(async () => {
  if (!present) return;
  folder = scratchFolder('world');
  if (process.getuid?.() === 0) fs.chownSync(folder, 65534, 65534);  // the server runs as nobody
  server = spawn(serverBinary, ['--db', path.join(folder, 'world.sqlite'), '--port', '0', '--site', siteDir],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  url = await new Promise((resolve, reject) => {
    let seen = '';
    server.stderr.on('data', (chunk) => {
      seen += chunk;
      const found = seen.match(/listening on (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (found) resolve(found[1]);
    });
    server.on('exit', () => reject(new Error('the server did not start: ' + seen)));
  });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  server?.kill();
  removeProfiles();
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
});

async function press(page, keys, gapMs = 150) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await pause(gapMs);
  }
}

describe('the world hall of fame', { skip: !present && 'brixfall-server is not built' }, () => {
  test('a game played on the page is sent with one click, ranked, and its tape is that game', async () => {
    const context = await browser.createBrowserContext();
    const page = await openGame(context, url);
    assert.equal(await page.evaluate(() => programInWorker), true, 'the server\'s headers isolate the page');
    assert.equal(await page.$eval('#send-world', (button) => button.hidden), true, 'nothing to send yet');
    await pause(1500);
    await press(page, ['Enter', 'Enter']);
    await pause(1500);
    await press(page, ['Space']);
    await pause(1500);
    await press(page, ['Escape']);
    await pause(2000);
    await press(page, ['Enter']);
    await pause(4000);  // the wipe, then name entry
    await page.keyboard.type('Web');
    await press(page, ['Enter']);
    await page.waitForSelector('#send-world:not([hidden])', { timeout: 10000 });
    await page.click('#send-world');
    await page.waitForFunction(() => document.getElementById('world-answer').textContent.startsWith('World rank'),
      { timeout: 10000 });
    assert.equal(await page.$eval('#world-answer', (answer) => answer.textContent), 'World rank 1, Classic rank 1.');

    const table = await (await fetch(url + 'api/tables')).json();
    assert.equal(table.entries.length, 1);
    const entry = table.entries[0];
    assert.equal(entry.name, 'Web');
    assert.equal(entry.mode, 'classic');

    // The world page lists it, as text.
    const world = await context.newPage();
    await world.goto(url + 'world');
    await world.waitForFunction(() => document.querySelectorAll('#entries tr').length === 1);
    const cells = await world.$$eval('#entries td', (tds) => tds.map((td) => td.textContent));
    assert.deepEqual(cells.slice(0, 4), ['1', 'Web', 'Classic', String(entry.score)]);

    // The tape it keeps replays to that score.
    const tape = Buffer.from(await (await fetch(url + entry.tape.slice(1))).arrayBuffer());
    const file = path.join(folder, 'sent.bxr');
    fs.writeFileSync(file, tape);
    const verdict = execFileSync(headless, ['--replay', file, '--verify'], { encoding: 'utf8' });
    assert.match(verdict, new RegExp(`matches: score ${entry.score}, Classic, .* name Web`));

    // Its Watch link plays that tape in the game, to the screen the runner's replay ends on.
    const watched = runnerReplay(tape);
    assert.equal(watched.status, 0, watched.line);
    await Promise.all([world.waitForNavigation(), world.click('#entries a')]);
    assert.match(world.url(), /#replay=/);
    await world.waitForFunction(() => typeof brixfall !== 'undefined' && Module.calledRun === true, { timeout: 20000 });
    assert.equal(await waitForScreen(world, watched.final, 20000), 0, 'the watched game ends where the runner\'s does');
    await context.close();
  });
});
