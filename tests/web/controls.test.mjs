// The page's Controls panel in Debian's headless Chromium: keys set there
// are the game's at once and after a reload, a held key repeats by the
// game's own delay and interval, and the game's tape checks in the runner.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  headless, launchBrowser, openGame, pause, removeProfiles, runHeadless, runnerReplay, serveSite, waitForScreen,
} from './support.mjs';

let site;
let browser;

before(async () => {
  site = await serveSite();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  site?.close();
  removeProfiles();
});

const menu = runHeadless({ script: '', shots: { 2: 'menu' }, until: 3 }).pictures.menu;
const barDown = runHeadless({ script: '1 Down\n', shots: { 2: 'down' }, until: 3 }).pictures.down;

// The keys the runner's replay of a tape takes, each with the clock tick it came at.
function keysOfTape(bytes) {
  const where = fs.mkdtempSync(path.join(os.tmpdir(), 'brixfall-trace-'));
  try {
    fs.writeFileSync(path.join(where, 'tape.bxr'), bytes);
    spawnSync(headless, ['--replay', 'tape.bxr', '--trace', 'trace.txt'], { cwd: where, encoding: 'utf8' });
    let tick = 0;
    const keys = [];
    for (const line of fs.readFileSync(path.join(where, 'trace.txt'), 'utf8').split('\n')) {
      const [kind, value, name] = line.split(' ');
      if (kind === 'clock') tick = Number(value);
      if (kind === 'key') keys.push({ tick, name });
    }
    return keys;
  } finally {
    fs.rmSync(where, { recursive: true, force: true });
  }
}

describe('the Controls panel', () => {
  test('sets a key and the key repeat: the game\'s at once and after a reload, and its tape checks', async () => {
    const context = await browser.createBrowserContext();
    let page = await openGame(context, site.url);
    await waitForScreen(page, menu);
    await page.click('#player-controls summary');
    // Down becomes J; the game's repeat: 300 ms, then every 110 ms.
    await page.click('button[data-setting="key_down"]');
    await page.keyboard.press('j');
    assert.equal(await page.$eval('button[data-setting="key_down"]', (b) => b.textContent), 'J');
    await page.click('input[name="key-repeat"][value="game"]');
    // Typed into the panel's fields, not into the game.
    for (const [id, value] of [['#repeat-delay', '300'], ['#repeat-interval', '110']]) {
      await page.click(id, { clickCount: 3 });
      await page.keyboard.type(value);
      await page.keyboard.press('Tab');
    }
    const kept = await page.evaluate(() => localStorage.getItem('brixfall-controls'));
    for (const line of ['key_down = J', 'key_repeat = game', 'key_repeat_delay_ms = 300', 'key_repeat_interval_ms = 110'])
      assert.ok(kept.split('\n').includes(line), `${line} kept, in ${kept}`);
    assert.equal(await page.$eval('#controls-messages', (m) => m.hidden), true, 'nothing refused');

    // After a reload J moves the menu bar as Down does.
    await page.reload();
    await page.waitForFunction(() => Module.calledRun === true);
    await waitForScreen(page, menu);
    assert.equal(await page.$eval('button[data-setting="key_down"]', (b) => b.textContent), 'J');
    await page.keyboard.press('j');
    assert.equal(await waitForScreen(page, barDown, 3000), 0, 'J moves the bar down');
    await page.keyboard.press('ArrowUp');
    assert.equal(await waitForScreen(page, menu, 3000), 0);

    // A game: J held 1.2 s, then Esc and the game-over box; its tape is kept.
    await page.keyboard.press('Enter');
    await pause(300);
    await page.keyboard.press('Enter');
    await pause(1000);
    await page.keyboard.down('j');
    await pause(1200);
    await page.keyboard.up('j');
    let tapes = [];
    for (const until = Date.now() + 20000; tapes.length === 0; await pause(300)) {
      assert.ok(Date.now() < until, 'the game kept');
      await page.keyboard.press('Escape');
      await pause(200);
      await page.keyboard.press('Enter');
      tapes = await page.evaluate(() => {
        try { return FS.readdir('/brixfall/replays').filter((name) => name.endsWith('.bxr')); } catch (e) { return []; }
      });
    }
    const bytes = Buffer.from(await page.evaluate((name) => Array.from(FS.readFile('/brixfall/replays/' + name)),
      tapes[0]));
    const checked = runnerReplay(bytes);
    assert.equal(checked.status, 0, checked.line);
    // The tape holds the Down keys the game's repeat gave: the press, then 0.3 s
    // (5.46 ticks) later the first repeat, then one every 0.11 s (2 ticks).
    const downs = keysOfTape(bytes).filter((key) => key.name === 'Down');
    // (A slow machine may hold the key longer, or take a repeat late: never one sooner.)
    assert.ok(downs.length >= 7, `the press and its repeats: ${downs.length}`);
    const first = downs[1].tick - downs[0].tick;
    assert.ok(first >= 5 && first <= 9, `the delay in ticks: ${first}`);
    const later = (downs.at(-1).tick - downs[1].tick) / (downs.length - 2);
    assert.ok(later >= 1.6 && later <= 3, `the interval in ticks, not the browser's: ${later}`);

    // The touch pad's layout for a left hand: the D-pad to the right of A and B, after a reload too.
    await page.click('#touch-toggle');
    const dpadRightOfButtons = () => page.evaluate(() => document.getElementById('touch-dpad').getBoundingClientRect().left >
      document.getElementById('touch-actions').getBoundingClientRect().left);
    assert.equal(await dpadRightOfButtons(), false);
    await page.click('#left-handed');
    assert.equal(await dpadRightOfButtons(), true);
    page = await context.newPage();
    await page.goto(site.url);
    await page.waitForFunction(() => Module.calledRun === true);
    assert.equal(await dpadRightOfButtons(), true, 'kept');
    assert.deepEqual(await page.evaluate(() => Module._brixfallControlsValues !== undefined), true);
    await context.close();
  });

  test('downloads the controls as desktop.ini\'s lines, and imports them with what is wrong named', async () => {
    const context = await browser.createBrowserContext();
    const page = await openGame(context, site.url);
    await page.click('#player-controls summary');
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'brixfall-controls-')), 'controls.ini');
    try {
      fs.writeFileSync(file, '\uFEFF# from the desktop\nkey_left = A\nkey_turn = Up, A\npad_turn = LB\nkey_repeat_delay_ms = 9\n');
      await (await page.$('#controls-import')).uploadFile(file);
      await page.waitForFunction(() => !document.getElementById('controls-messages').hidden, { timeout: 5000 });
      const said = await page.$eval('#controls-messages', (m) => m.textContent);
      assert.match(said, /line 3: 'key_turn = Up, A' gives A, which an earlier line gives to key_left/);
      assert.match(said, /line 5: 'key_repeat_delay_ms = 9' is no number of milliseconds from 50 to 2000/);
      assert.equal(await page.$eval('button[data-setting="key_left"]', (b) => b.textContent), 'A');
      assert.equal(await page.$eval('button[data-setting="key_turn"]', (b) => b.textContent), 'Up');
      assert.equal(await page.$eval('select[data-setting="pad_turn"]', (s) => s.value), 'LB');
      const folder = path.dirname(file);
      const session = await page.createCDPSession();
      await session.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
      fs.rmSync(file);
      await page.click('#controls-download');
      for (const until = Date.now() + 10000; !fs.existsSync(file); await pause(50))
        assert.ok(Date.now() < until, 'downloaded');
      const lines = fs.readFileSync(file, 'utf8').split('\n');
      for (const line of ['key_left = A', 'key_turn = Up', 'pad_turn = LB', 'key_repeat = system'])
        assert.ok(lines.includes(line), `${line} in ${lines.join('|')}`);
      // In the game at once: A is Left now, so in the menu it does nothing; Up still moves the bar.
      await waitForScreen(page, menu);
      await page.keyboard.press('a');
      await pause(300);
      assert.equal(await waitForScreen(page, menu, 1000), 0, 'A gives Left, which the menu passes over');
    } finally {
      fs.rmSync(path.dirname(file), { recursive: true, force: true });
    }
    await context.close();
  });
});
