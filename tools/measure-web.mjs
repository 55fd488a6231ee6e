// Figures of the site for the README: its download size (gzip), the time from
// navigation to the main menu, and the CPU the page takes in the main menu
// and in a game left alone, from Chromium's own process figures (DevTools'
// SystemInfo.getProcessInfo). Usage: node tools/measure-web.mjs [SECONDS]
// after ./play-web or tools/build-web.sh and a build of the runner in build/.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {
  launchBrowser, pause, removeProfiles, runHeadless, serveSite, siteDir, waitForScreen,
} from '../tests/web/support.mjs';

const seconds = Number(process.argv[2] ?? 15);
const loaded = ['index.html', 'page.js', 'page.css', 'brixfall.js', 'brixfall.wasm', 'brixfall.data'];

function gzipSizes() {
  let all = 0, start = 0;
  for (const name of fs.readdirSync(siteDir)) {
    const size = zlib.gzipSync(fs.readFileSync(path.join(siteDir, name)), { level: 9 }).length;
    all += size;
    if (loaded.includes(name)) start += size;
  }
  return { all, start };
}

async function processTimes(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  return processInfo;
}

// CPU seconds per second over the window: the renderers, and every process.
async function cpuOver(browser, windowSeconds) {
  const before = await processTimes(browser);
  await pause(windowSeconds * 1000);
  const after = await processTimes(browser);
  let renderer = 0, all = 0;
  const each = [];
  for (const process of after) {
    const earlier = before.find((p) => p.id === process.id);
    const used = process.cpuTime - (earlier?.cpuTime ?? 0);
    all += used;
    if (process.type === 'renderer') renderer += used;
    if (globalThis.process.env.VERBOSE) each.push(`${process.type}:${process.id}:${used.toFixed(3)}`);
  }
  if (each.length) console.log(each.join(' '));
  return { renderer: (100 * renderer) / windowSeconds, all: (100 * all) / windowSeconds };
}

const menu = runHeadless({ script: '', shots: { 2: 'menu' }, until: 3 }).pictures.menu;
const site = await serveSite();
let browser = await launchBrowser();
try {
  const sizes = gzipSizes();
  console.log(`site, gzip -9: ${(sizes.start / 1024).toFixed(0)} KiB loaded at start, ` +
              `${(sizes.all / 1024).toFixed(0)} KiB in all`);

  const times = [];
  for (let run = 0; run < 3; ++run) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport({ width: 1024, height: 768 });
    const started = Date.now();
    await page.goto(site.url);
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun === true, { polling: 5 });
    if (await waitForScreen(page, menu) !== 0) throw new Error('no main menu');
    times.push(Date.now() - started);
    await context.close();
  }
  console.log(`navigation to the main menu: ${times.join(', ')} ms (three visitors; the screen is compared ` +
              'every 100 ms)');

  // A browser of its own, whose one tab is the game's.
  await browser.close();
  browser = await launchBrowser();
  const [page] = await browser.pages();
  await page.setViewport({ width: 1024, height: 768 });
  await page.goto(site.url);
  await waitForScreen(page, menu);
  await pause(1000);
  const inMenu = await cpuOver(browser, seconds);
  console.log(`main menu, ${seconds} s: renderer ${inMenu.renderer.toFixed(2)} % of a core, ` +
              `all of Chromium ${inMenu.all.toFixed(2)} %`);
  await page.keyboard.press('Enter');
  await pause(300);
  await page.keyboard.press('Enter');
  await pause(1000);
  const inGame = await cpuOver(browser, seconds);
  console.log(`a game with no input, ${seconds} s: renderer ${inGame.renderer.toFixed(2)} % of a core, ` +
              `all of Chromium ${inGame.all.toFixed(2)} %`);
} finally {
  await browser.close();
  site.close();
  removeProfiles();
}
