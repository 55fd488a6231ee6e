// The page tests that run in every browser engine (engines.mjs drives each):
// a whole session against the runner's screens, the name kept across a
// reload and a closed tab, two tabs keeping each other's results, a kept
// game's link watched to the runner's last screen, the build the browser
// allows and the fallbacks where it lacks something, the touch pad. One
// table; firefox.test.mjs and webkit.test.mjs run it in their engine.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { engines } from './engines.mjs';
import {
  differingPixels, hallOfFameEntries, pause, runHeadless, runnerReplay, serveSite, waitForScreen,
} from './support.mjs';

// The runner's screens for the same keys.
function runnerScreens(script, shots, until) {
  const { folder, pictures } = runHeadless({ script, shots, until });
  fs.rmSync(folder, { recursive: true, force: true });
  return pictures;
}
const menu = runnerScreens('', { 2: 'menu' }, 3).menu;
const options = runnerScreens('1 Enter\n', { 2: 'options' }, 3).options;
const barOnHallOfFame = runnerScreens('1 Down\n', { 2: 'down' }, 3).down;
const session = '1 Enter\n2 Enter\n4 Space\n5 Esc\n5.2 Enter\n';
const gameOverBox = runnerScreens('1 Enter\n2 Enter\n4 Space\n5 Esc\n', { 6: 'box' }, 7).box;
const boxArea = [176, 144, 447, 223];
const panelArea = [16, 32, 135, 63];  // the score and the speed
const nameEntry = runnerScreens(session, { 9: 'entry' }, 10).entry;
const afterName = runnerScreens(`${session}9 text Web\n10 Enter\n12 Down\n12.5 Enter\n`,
  { 11: 'menu', 14: 'table' }, 15);

// Every page of these tests notes its errors, as a WebDriver client hears none.
const noteErrors = `window.brixfallTestErrors = [];
  addEventListener('error', (event) => brixfallTestErrors.push(String(event.message)));
  addEventListener('unhandledrejection', (event) => brixfallTestErrors.push('unhandled: ' + String(event.reason)));`;
// Browsers without a feature the page uses, as older ones are.
const without = {
  webLocks: 'Object.defineProperty(Navigator.prototype, "locks", { get: () => undefined });',
  waitAsync: 'delete Atomics.waitAsync;',
  offscreenCanvas: 'delete HTMLCanvasElement.prototype.transferControlToOffscreen;',
};

const ready = (tab) => until(tab, () => typeof Module !== 'undefined' && Module.calledRun === true, 30000);

async function until(tab, condition, timeoutMs = 20000, ...args) {
  for (const end = Date.now() + timeoutMs; ; await pause(100)) {
    if (await tab.evaluate(condition, ...args)) return;
    assert.ok(Date.now() < end, `waited ${timeoutMs} ms for ${condition}`);
  }
}

async function open(visitor, url) {
  const tab = await visitor.open(url);
  await ready(tab);
  return tab;
}

async function noErrors(tab) {
  assert.deepEqual(await tab.evaluate(() => window.brixfallTestErrors), [], 'errors of the page');
}

async function waitForSize(tab, [width, height]) {
  await until(tab, async (w, h) => {
    const shown = await brixfall.screenshot();
    if (!shown) return false;
    const image = new Image();
    image.src = shown;
    await image.decode();
    return image.width === w && image.height === h;
  }, 20000, width, height);
}

// A game from the main menu ended at once (one piece dropped, Esc, Enter at
// the game-over box): its score earns a place, and the name entry shows.
// Keys that come before the game takes them, or while a piece drops, are not
// seen: each again until its effect shows.
async function playToNameEntry(tab) {
  await tab.front();
  assert.equal(await waitForScreen(tab, menu), 0, 'the main menu');
  await tab.keys(['Enter', 'Enter']);
  await waitForSize(tab, [640, 480]);
  for (let tries = 0; await waitForScreen(tab, gameOverBox, 1000, panelArea) !== 0; ++tries) {
    assert.ok(tries < 10, 'the score of one piece dropped');
    await tab.keys(['Space']);
  }
  for (let tries = 0; await waitForScreen(tab, gameOverBox, 1000, boxArea) !== 0; ++tries) {
    assert.ok(tries < 10, 'the game-over box after Esc');
    await tab.keys(['Escape']);
  }
  await tab.keys(['Enter']);
  assert.equal(await waitForScreen(tab, nameEntry, 20000), 0, 'the name entry after the game');
}

// The same with `name` entered; returns once the main menu shows again.
async function enterResult(tab, name) {
  await playToNameEntry(tab);
  await tab.type(name);
  await tab.keys(['Enter']);
  assert.equal(await waitForScreen(tab, afterName.menu), 0, 'the main menu after the name entry');
}

// The hall of fame as the browser's storage holds it (not the page's memory).
async function storedEntries(tab) {
  const bytes = await tab.evaluate(async () => {
    const done = (request) => new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const database = await done(indexedDB.open('/brixfall'));
    const store = database.transaction(['FILE_DATA']).objectStore('FILE_DATA');
    const key = (await done(store.getAllKeys())).find((name) => name.toUpperCase() === '/BRIXFALL/BRIXFALL.HOF');
    const entry = key && await done(store.get(key));
    database.close();
    return entry ? Array.from(entry.contents) : null;
  });
  return bytes ? hallOfFameEntries(Buffer.from(bytes)) : [];
}

// What the page uses that a browser may lack, and the build it loaded.
const features = (tab) => tab.evaluate(() => ({
  build: [...document.scripts].map((script) => script.src.split('/').pop()).find((name) => /^brixfall/.test(name)),
  'cross-origin isolation': window.crossOriginIsolated === true,
  SharedArrayBuffer: typeof SharedArrayBuffer === 'function',
  'OffscreenCanvas transfer': typeof HTMLCanvasElement.prototype.transferControlToOffscreen === 'function',
  'Atomics.waitAsync': typeof Atomics.waitAsync === 'function',
  'Web Locks': !!navigator.locks,
  'IndexedDB durability': 'durability' in IDBTransaction.prototype,
  'screen wake lock': !!navigator.wakeLock,
  'service worker': !!navigator.serviceWorker,
}));

const workerBuildNeeds = ['cross-origin isolation', 'SharedArrayBuffer', 'OffscreenCanvas transfer',
  'Atomics.waitAsync'];

export function testEngine(name) {
  const engine = engines[name]();
  const missing = engine.missing();
  describe(`the page in ${name}`, { skip: missing ?? false }, () => {
    const sites = {};
    before(async () => {
      sites.isolated = await serveSite(undefined, { isolated: true, prelude: noteErrors });
      sites.plain = await serveSite(undefined, { isolated: false, prelude: noteErrors });
      sites.noWebLocks = await serveSite(undefined, { isolated: true, prelude: noteErrors + without.webLocks });
      sites.noWaitAsync = await serveSite(undefined, { isolated: true, prelude: noteErrors + without.waitAsync });
      sites.noOffscreenCanvas = await serveSite(undefined, { isolated: true,
        prelude: noteErrors + without.offscreenCanvas });
      await engine.start();
    });
    after(async () => {
      await engine.stop();
      for (const site of Object.values(sites)) site.close();
    });

    // Each test is a new visitor, with a storage of its own.
    const visiting = (body) => async (t) => {
      const visitor = await engine.visitor();
      try {
        await body(visitor, t);
      } finally {
        await visitor.close();
      }
    };

    test('a whole session plays as the runner\'s, the name is stored, and the kept game\'s link plays to the ' +
      'runner\'s last screen', visiting(async (visitor) => {
      const tab = await open(visitor, sites.isolated.url);
      await enterResult(tab, 'Web');
      assert.deepEqual(await storedEntries(tab), ['Web Classic 6']);
      await tab.keys(['ArrowDown', 'Enter']);
      assert.equal(await waitForScreen(tab, afterName.table, 5000), 0, 'the hall of fame with the name');

      const kept = await tab.evaluate(() => {
        const [name] = FS.readdir('/brixfall/replays').filter((entry) => entry.endsWith('.bxr'));
        return name ? Array.from(FS.readFile('/brixfall/replays/' + name)) : null;
      });
      assert.ok(kept, 'the game kept');
      const runner = runnerReplay(Buffer.from(kept));
      assert.equal(runner.status, 0, runner.line);
      assert.match(runner.line, /matches: score 6, Classic, .* name Web$/);
      const watching = await open(visitor, sites.isolated.url + '#replay=' + Buffer.from(kept).toString('base64url'));
      assert.equal(await waitForScreen(watching, runner.final, 30000), 0, 'the watched game\'s last screen');
      await noErrors(tab);
      await noErrors(watching);
    }));

    // The next screen shows only once the entry is stored: leaving then keeps it.
    const leavings = [
      ['reloaded', async (tab) => {
        await tab.reload();
        return tab;
      }],
      ['closed', async (tab, visitor) => {
        const next = await visitor.open();
        await tab.close();
        return next;
      }],
    ];
    for (const [how, leave] of leavings) {
      test(`a tab ${how} as soon as the main menu follows the name entry keeps the name`,
        visiting(async (visitor) => {
          const tab = await open(visitor, sites.isolated.url);
          await enterResult(tab, 'Gone');
          const next = await leave(tab, visitor);
          await next.goto(sites.isolated.url);
          await ready(next);
          assert.deepEqual(await storedEntries(next), ['Gone Classic 6']);
        }));
    }

    // Each save reads the other tab's entries again and keeps them.
    const together = [
      ['in turn', 'isolated', null],
      ['in turn, in a browser without Web Locks', 'noWebLocks', 'Web Locks'],
    ];
    for (const [when, site, lacking] of together) {
      test(`two tabs saving ${when} keep each other's results`, visiting(async (visitor) => {
        const one = await open(visitor, sites[site].url);
        if (lacking) assert.equal((await features(one))[lacking], false, `${lacking} taken away`);
        const two = await open(visitor, sites[site].url);
        await enterResult(one, 'One');
        await enterResult(two, 'Two');
        const third = await open(visitor, sites[site].url);
        assert.deepEqual((await storedEntries(third)).sort(), ['One Classic 6', 'Two Classic 6']);
        for (const tab of [one, two, third]) await noErrors(tab);
      }));
    }

    // The worker build where the browser allows it, the single-thread one elsewhere.
    const hosts = [
      ['an isolated host', 'isolated', null],
      ['a host without isolation headers', 'plain', 'cross-origin isolation'],
      ['an isolated host, in a browser without Atomics.waitAsync', 'noWaitAsync', 'Atomics.waitAsync'],
    ];
    for (const [host, site, lacking] of hosts) {
      test(`on ${host} the page runs the build the browser allows, and plays`, visiting(async (visitor, t) => {
        const tab = await open(visitor, sites[site].url);
        const has = await features(tab);
        if (lacking) assert.equal(has[lacking], false, `no ${lacking} here`);
        const lacks = workerBuildNeeds.filter((feature) => !has[feature]);
        assert.equal(has.build, lacks.length ? 'brixfall-single.js' : 'brixfall.js');
        assert.equal(await waitForScreen(tab, menu), 0, 'the main menu');
        await tab.keys(['Enter']);
        assert.equal(await waitForScreen(tab, options, 5000), 0, 'the options box');
        await noErrors(tab);
        const others = Object.keys(has).filter((feature) => feature !== 'build' && !has[feature] &&
          !workerBuildNeeds.includes(feature));
        t.diagnostic(`${await engine.version()}: ${has.build}` +
          (lacks.length ? ` (the single-thread build: no ${lacks.join(', no ')})` : ' (the worker build)') +
          (others.length ? `; lacks ${others.join(', ')}` : ''));
        if (site === 'isolated') {
          const awake = await tab.evaluate(() => brixfallAwake.held);
          const wakeLock = has['screen wake lock'] ? (awake ? 'held' : 'refused') : 'none to ask for';
          const durability = has['IndexedDB durability'] ? 'strict' : 'the browser\'s own';
          t.diagnostic(`screen wake lock after a key: ${wakeLock}; IndexedDB durability: ${durability}`);
        }
      }));
    }

    // The picture on the screen, drawn box by box by the painter's worker, by
    // the page into an OffscreenCanvas, or into the canvas itself.
    const drawings = [
      ['', 'isolated', null],
      [', in a browser without OffscreenCanvas', 'noOffscreenCanvas', 'OffscreenCanvas transfer'],
    ];
    for (const [where, site, lacking] of drawings) {
      test(`the canvas shows the program's screen after a game's falls${where}`, visiting(async (visitor, t) => {
        const tab = await open(visitor, sites[site].url + '?scale=whole');
        const has = await features(tab);
        if (lacking) assert.equal(has[lacking], false, `no ${lacking} here`);
        assert.equal(await waitForScreen(tab, menu), 0, 'the main menu');
        await tab.keys(['Enter'], 300);
        await tab.keys(['Enter'], 3000);
        await tab.keys(['p'], 500);  // held still, so that both pictures are of one moment
        const expected = await tab.evaluate(() => brixfall.screenshot());
        const shown = await tab.shot('#screen');
        assert.equal(await differingPixels(tab, shown, expected), 0, 'pixels of the canvas that differ');
        await noErrors(tab);
        t.diagnostic(`drawn by ${has.build === 'brixfall.js' ? 'the painter\'s worker' : 'the page'} into ` +
          (has['OffscreenCanvas transfer'] ? 'an OffscreenCanvas' : 'the canvas itself'));
      }));
    }

    test('the touch pad, switched on, moves the menu bar and chooses as a pad does', visiting(async (visitor, t) => {
      const tab = await open(visitor, sites.isolated.url);
      assert.equal(await waitForScreen(tab, menu), 0, 'the main menu');
      await tab.evaluate(() => {
        window.pointerTypes = [];
        addEventListener('pointerdown', (event) => pointerTypes.push(event.pointerType), { capture: true });
        if (document.getElementById('touch').hidden) document.getElementById('touch-toggle').click();
      });
      // The middle and the radius of the D-pad and of A.
      const pad = await tab.evaluate(() => ['#touch-dpad', '[data-pad="south"]'].map((selector) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        return [box.left + box.width / 2, box.top + box.height / 2, Math.min(box.width, box.height) / 2];
      }));
      const [[x, y, radius], [ax, ay]] = pad;
      await tab.touch([[x, y + radius * 0.75, 200]]);
      assert.equal(await waitForScreen(tab, barOnHallOfFame, 3000), 0, 'the bar on Hall Of Fame');
      await tab.touch([[x, y - radius * 0.75, 200]]);
      assert.equal(await waitForScreen(tab, menu, 3000), 0, 'the bar back on New Game');
      await tab.touch([[ax, ay, 150]]);
      assert.equal(await waitForScreen(tab, options, 3000), 0, 'the options box');
      await noErrors(tab);
      t.diagnostic(`the driver's touch reached the page as pointers of type ${
        [...new Set(await tab.evaluate(() => window.pointerTypes))].join(', ')}`);
    }));
  });
}
