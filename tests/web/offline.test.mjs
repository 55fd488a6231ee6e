// The site as an installed web app in Debian's headless Chromium: its
// manifest and icons, the service worker that keeps it for visits without
// the network, and a new version taken up without losing the player's files.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  hallOfFameFixture, launchBrowser, openGame, pause, removeProfiles, runHeadless, scratchFolder, screenSize, serveSite, siteDir,
  waitForScreen,
} from './support.mjs';

const source = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
let browser;

before(async () => {
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  removeProfiles();
});

const menu = runHeadless({ script: '', shots: { 2: 'menu' }, until: 3 }).pictures.menu;

async function press(page, keys, gapMs = 150) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await pause(gapMs);
  }
}

async function reload(page) {
  await page.reload();
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun === true, { timeout: 20000 });
}

// The worker has installed and taken over, with the site in its cache.
const workerActive = (page) => page.waitForFunction(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  return registration?.active?.state === 'activated';
}, { timeout: 20000, polling: 100 });

const cacheNames = (page) => page.evaluate(async () => (await caches.keys()).sort());

describe('the web app', () => {
  test('the manifest\'s fields and icons load, the favicon is the game\'s icon, and the worker controls the second load',
    async (t) => {
      const site = await serveSite();
      t.after(() => site.close());
      const context = await browser.createBrowserContext();
      const page = await openGame(context, site.url);
      const manifest = await page.evaluate(async () => {
        const link = document.querySelector('link[rel="manifest"]');
        const response = await fetch(link.href);
        const fields = await response.json();
        const icons = [];
        for (const icon of fields.icons) {
          const image = new Image();
          image.src = new URL(icon.src, link.href).href;
          await image.decode();
          icons.push([icon.sizes, icon.purpose, `${image.naturalWidth}x${image.naturalHeight}`]);
        }
        return { type: response.headers.get('content-type'), ...fields, icons };
      });
      assert.equal(manifest.name, 'Brixfall v1.54');
      assert.equal(manifest.short_name, 'Brixfall');
      assert.equal(manifest.display, 'standalone');
      assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
      assert.equal(manifest.start_url, './');
      assert.deepEqual(manifest.icons, [
        ['192x192', 'any', '192x192'], ['512x512', 'any', '512x512'], ['512x512', 'maskable', '512x512'],
      ]);
      const favicon = await page.evaluate(async () => {
        const response = await fetch(document.querySelector('link[rel="icon"]').href);
        return [response.status, Array.from(new Uint8Array(await response.arrayBuffer()))];
      });
      assert.equal(favicon[0], 200);
      assert.deepEqual(Buffer.from(favicon[1]), fs.readFileSync(path.join(source, 'data/BRIXFALL.ICO')));

      await workerActive(page);
      await reload(page);
      assert.match(await page.evaluate(() => navigator.serviceWorker.controller?.scriptURL ?? ''), /\/sw\.js$/);
      assert.equal(await waitForScreen(page, menu), 0);
      assert.deepEqual(page.errors, []);
      await context.close();
    });

  test('after one visit the game starts and plays with the network off; a new version is taken up, the player\'s files stay',
    async (t) => {
      // The site as a host serves it, in a folder the test may change.
      const served = scratchFolder('site');
      fs.cpSync(siteDir, served, { recursive: true });
      const site = await serveSite(served);
      t.after(() => {
        site.close();
        fs.rmSync(served, { recursive: true, force: true });
      });
      // The runner's screens after the same changes: the sound off, then a merged hall of fame.
      const changed = runHeadless({ script: '1 Enter\n1.5 Up\n2 Up\n2.5 Up\n3 Enter\n3.5 Esc\n4 Esc\n', shots: {},
        until: 20 });
      runHeadless({ script: '', shots: {}, until: 5, folder: changed.folder,
        args: ['/addhof', hallOfFameFixture('played.hof')] });
      const options = runHeadless({ script: '1 Enter\n', shots: { 2: 'options' }, until: 3,
        folder: changed.folder }).pictures.options;
      const table = runHeadless({ script: '1 Down\n1.5 Enter\n', shots: { 3: 'table' }, until: 4,
        folder: changed.folder }).pictures.table;

      const context = await browser.createBrowserContext();
      const page = await openGame(context, site.url);
      await workerActive(page);
      const firstCaches = await cacheNames(page);
      assert.equal(firstCaches.length, 1);
      await waitForScreen(page, menu);
      await press(page, ['Enter', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter', 'Escape', 'Escape'], 300);
      await page.waitForSelector('#play-again:not([hidden])', { timeout: 10000 });
      const input = await page.$('#import');
      await input.uploadFile(hallOfFameFixture('played.hof'));
      await page.waitForFunction(() => /The job is done/.test(document.getElementById('output').textContent),
        { timeout: 10000 });

      // Offline: the page, the program and its data all come from the worker's cache.
      await page.setOfflineMode(true);
      const asked = site.requests.length;
      await reload(page);
      assert.equal(await waitForScreen(page, menu), 0, 'the main menu offline');
      await press(page, ['Enter', 'Enter']);
      await page.waitForFunction(() => document.getElementById('screen').width > 0);
      const start = Date.now();
      while ((await screenSize(page))[0] !== 640 && Date.now() - start < 5000) await pause(100);
      assert.deepEqual(await screenSize(page), [640, 480], 'a game offline');
      const before = await page.evaluate(() => brixfall.screenshot());
      await press(page, ['Space']);
      const moved = Date.now();
      while (await page.evaluate(() => brixfall.screenshot()) === before && Date.now() - moved < 5000) await pause(100);
      assert.notEqual(await page.evaluate(() => brixfall.screenshot()), before, 'the game plays offline');
      assert.equal(site.requests.length, asked, 'nothing asked of the network');
      await press(page, ['Escape'], 0);

      // A new version on the host: the visit that finds it fetches it whole, the next one runs it.
      await page.setOfflineMode(false);
      const worker = fs.readFileSync(path.join(served, 'sw.js'), 'utf8');
      const oldVersion = worker.match(/const version = '(\w+)'/)[1];
      fs.writeFileSync(path.join(served, 'sw.js'), worker.replace(oldVersion, 'newer' + oldVersion));
      const index = fs.readFileSync(path.join(served, 'index.html'), 'utf8');
      fs.writeFileSync(path.join(served, 'index.html'), index.replace('<h1>Brixfall v1.54</h1>', '<h1>Brixfall, newer</h1>'));
      await reload(page);
      await page.waitForFunction(async (name) => {
        const names = await caches.keys();
        return names.length === 1 && names[0] === name;
      }, { timeout: 20000, polling: 100 }, 'brixfall-site-newer' + oldVersion);
      await reload(page);
      assert.equal(await page.$eval('h1', (h1) => h1.textContent), 'Brixfall, newer');
      assert.equal(await waitForScreen(page, menu), 0, 'the main menu of the new version');
      await press(page, ['Enter']);
      assert.equal(await waitForScreen(page, options, 3000), 0, 'the sound still off');
      await press(page, ['Escape', 'ArrowDown', 'Enter'], 300);
      assert.equal(await waitForScreen(page, table, 3000), 0, 'the merged hall of fame still there');
      assert.deepEqual(page.errors, []);
      await context.close();
    });

  test('from a host that sends no isolation headers the program runs on the page\'s thread, and in its worker ' +
    'once the service worker isolates the page; the player\'s files are the same for both', async (t) => {
    const site = await serveSite(siteDir, { isolated: false });
    t.after(() => site.close());
    const changed = runHeadless({ script: '1 Enter\n1.5 Up\n2 Up\n2.5 Up\n3 Enter\n3.5 Esc\n4 Esc\n', shots: {},
      until: 20 });
    const options = runHeadless({ script: '1 Enter\n', shots: { 2: 'options' }, until: 3,
      folder: changed.folder }).pictures.options;
    const where = (page) => page.evaluate(() => [window.crossOriginIsolated, programInWorker,
      [...document.scripts].some((script) => script.src.endsWith('/brixfall-single.js'))]);

    const context = await browser.createBrowserContext();
    const first = await openGame(context, site.url);
    assert.deepEqual(await where(first), [false, false, true], 'the first visit: on the page\'s thread');
    assert.equal(await waitForScreen(first, menu), 0);
    await workerActive(first);
    await press(first, ['Enter', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter', 'Escape', 'Escape'], 300);
    await first.waitForSelector('#play-again:not([hidden])', { timeout: 10000 });
    assert.deepEqual(first.errors, []);
    await first.close();

    const next = await openGame(context, site.url);
    assert.deepEqual(await where(next), [true, true, false], 'the next visit: isolated by the service worker');
    assert.equal(await waitForScreen(next, menu), 0);
    await press(next, ['Enter']);
    assert.equal(await waitForScreen(next, options, 3000), 0, 'the sound still off');
    // A game plays: the piece falls.
    await press(next, ['Escape', 'Enter', 'Enter'], 300);
    const falling = await next.evaluate(() => brixfall.screenshot());
    await pause(1500);
    assert.notEqual(await next.evaluate(() => brixfall.screenshot()), falling);
    assert.deepEqual(next.errors, []);
    await context.close();
  });

  test('the screen is kept awake once the player plays, and asked for again when the page is back in view',
    async (t) => {
      const site = await serveSite();
      t.after(() => site.close());
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      // A stand-in for the browser's wake lock that records what is asked of it.
      await page.evaluateOnNewDocument(() => {
        window.wakeLocks = [];
        Object.defineProperty(navigator, 'wakeLock', { value: { request: async (type) => {
          const lock = new EventTarget();
          lock.released = false;
          lock.release = async () => { lock.released = true; lock.dispatchEvent(new Event('release')); };
          window.wakeLocks.push({ type, lock });
          return lock;
        } } });
      });
      await page.goto(site.url);
      await page.waitForFunction(() => Module.calledRun === true);
      assert.equal(await page.evaluate(() => window.wakeLocks.length), 0, 'nothing asked before the player plays');
      await press(page, ['Enter', 'ArrowDown', 'ArrowUp']);
      assert.deepEqual(await page.evaluate(() => window.wakeLocks.map((w) => [w.type, w.lock.released])),
        [['screen', false]], 'one lock for all the keys');
      // Hidden, the browser lets the lock go; back in view, the page asks again.
      await page.evaluate(() => window.wakeLocks[0].lock.release());
      await page.evaluate(() => document.dispatchEvent(new Event('visibilitychange')));
      await page.waitForFunction(() => window.wakeLocks.length === 2, { timeout: 5000 });
      assert.equal(await page.evaluate(() => window.wakeLocks[1].lock.released), false);
      await context.close();
    });
});
