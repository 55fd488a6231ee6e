// Figures of the site for the README: its download size (gzip), the time from
// navigation to the main menu, and the CPU the page takes in the main menu
// and in a game left alone, from Chromium's own process figures (DevTools'
// SystemInfo.getProcessInfo), in RUNS browsers of their own (min, median,
// max). Usage: node tools/measure-web.mjs [SECONDS] [RUNS] after ./play-web
// or tools/build-web.sh and a build of the runner in build/. VERBOSE=1
// prints every process.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {
  launchBrowser, pause, removeProfiles, runHeadless, serveSite, siteDir, waitForScreen,
} from '../tests/web/support.mjs';

const seconds = Number(process.argv[2] ?? 15);
const runs = Number(process.argv[3] ?? 3);
// What an isolated page loads at start (the program in its worker).
const loaded = ['index.html', 'screen.js', 'painter.js', 'page.js', 'page.css', 'touch.js', 'touch.css', 'site.js',
  'storage.js', 'replays.js', 'world.js', 'brixfall.js', 'brixfall.worker.js', 'brixfall.wasm', 'brixfall.data',
  'manifest.webmanifest', 'favicon.ico', 'sw.js'];

// Bytes as served (uncompressed) and gzip -9: what the page loads at start, and the whole site.
function sizes() {
  const all = { raw: 0, gzip: 0 }, start = { raw: 0, gzip: 0 };
  for (const name of fs.readdirSync(siteDir)) {
    const bytes = fs.readFileSync(path.join(siteDir, name));
    const gzip = zlib.gzipSync(bytes, { level: 9 }).length;
    all.raw += bytes.length;
    all.gzip += gzip;
    if (loaded.includes(name)) {
      start.raw += bytes.length;
      start.gzip += gzip;
    }
  }
  return { all, start };
}

// The service worker installs (and fetches the site for its cache) on the
// first visit; the figures are taken once it has finished.
const workerActive = (page) => page.waitForFunction(async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  return registration?.active?.state === 'activated';
}, { timeout: 30000, polling: 100 });

async function processTimes(browser) {
  const session = await browser.target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  return processInfo;
}

// Chromium's own pages (the window's omnibox popup) have renderers too; they
// are told apart by their command line, where the system shows it.
function ownUiRenderers() {
  const own = new Set();
  try {
    for (const id of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
      try {
        if (fs.readFileSync(`/proc/${id}/cmdline`, 'utf8').includes('--top-chrome-webui')) own.add(Number(id));
      } catch { /* gone meanwhile */ }
    }
  } catch { /* no /proc: every renderer counts */ }
  return own;
}

// The kernel's exact run time (ns) of every thread of the process, where
// the system shows it: Chromium's own figures count in clock ticks.
function threadsRunTime(pid) {
  let total = 0;
  try {
    for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
      try {
        total += Number(fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
      } catch { /* ended meanwhile */ }
    }
  } catch { /* no /proc */ }
  return total;
}

// CPU seconds per second over the window: the page's renderer, and every
// process, by Chromium's figures; the renderer by its threads' run times too.
async function cpuOver(browser, windowSeconds) {
  const before = await processTimes(browser);
  const own = ownUiRenderers();
  const renderers = before.filter((p) => p.type === 'renderer' && !own.has(p.id)).map((p) => p.id);
  const threadsBefore = renderers.map(threadsRunTime);
  await pause(windowSeconds * 1000);
  const after = await processTimes(browser);
  const threadsAfter = renderers.map(threadsRunTime);
  let renderer = 0, all = 0;
  const each = [];
  for (const process of after) {
    const earlier = before.find((p) => p.id === process.id);
    const used = process.cpuTime - (earlier?.cpuTime ?? 0);
    all += used;
    const type = own.has(process.id) ? 'chromium-ui' : process.type;
    if (type === 'renderer') renderer += used;
    if (globalThis.process.env.VERBOSE) each.push(`${type}:${process.id}:${used.toFixed(3)}`);
  }
  if (each.length) console.log(each.join(' '));
  const threads = threadsAfter.reduce((sum, ns, i) => sum + ns - threadsBefore[i], 0) / 1e9;
  return { renderer: (100 * renderer) / windowSeconds, all: (100 * all) / windowSeconds,
    threads: (100 * threads) / windowSeconds };
}

const spread = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor((sorted.length - 1) / 2)];
  return `${sorted[0].toFixed(2)} / ${median.toFixed(2)} / ${sorted.at(-1).toFixed(2)}`;
};

const menu = runHeadless({ script: '', shots: { 2: 'menu' }, until: 3 }).pictures.menu;
const site = await serveSite();
let browser = await launchBrowser();
try {
  const { start, all } = sizes();
  const kib = (bytes) => (bytes / 1024).toFixed(0);
  console.log(`site, gzip -9 (uncompressed): ${kib(start.gzip)} (${kib(start.raw)}) KiB loaded at start, ` +
              `${kib(all.gzip)} (${kib(all.raw)}) KiB in all`);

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

  // Each run a browser of its own, whose one tab is the game's.
  const figures = {
    menu: [], early: [], game: [], menuAll: [], earlyAll: [], gameAll: [], menuThreads: [], earlyThreads: [],
    gameThreads: [],
  };
  for (let run = 0; run < runs; ++run) {
    await browser.close();
    browser = await launchBrowser();
    const [page] = await browser.pages();
    await page.setViewport({ width: 1024, height: 768 });
    await page.goto(site.url);
    await waitForScreen(page, menu);
    await workerActive(page);
    await pause(1000);
    const inMenu = await cpuOver(browser, seconds);
    await page.keyboard.press('Enter');
    await pause(300);
    await page.keyboard.press('Enter');
    // Past the game's first drawing. The first window still holds the
    // browser's compiling of the game's hot code for speed, which it does
    // once, over the game's first half minute; the second is the game as it
    // goes on.
    await pause(3000);
    const early = await cpuOver(browser, seconds);
    const inGame = await cpuOver(browser, seconds);
    console.log(`run ${run + 1}: the page's renderer ${inMenu.renderer.toFixed(2)} % of a core in the main menu, ` +
                `${early.renderer.toFixed(2)} % in a game's first window, ${inGame.renderer.toFixed(2)} % ` +
                `in the next (by its threads' run times ${inMenu.threads.toFixed(2)} %, ` +
                `${early.threads.toFixed(2)} %, ${inGame.threads.toFixed(2)} %; ` +
                `all of Chromium ${inMenu.all.toFixed(2)} %, ${early.all.toFixed(2)} %, ` +
                `${inGame.all.toFixed(2)} %)`);
    figures.menu.push(inMenu.renderer);
    figures.early.push(early.renderer);
    figures.game.push(inGame.renderer);
    figures.menuAll.push(inMenu.all);
    figures.earlyAll.push(early.all);
    figures.gameAll.push(inGame.all);
    figures.menuThreads.push(inMenu.threads);
    figures.earlyThreads.push(early.threads);
    figures.gameThreads.push(inGame.threads);
  }
  console.log(`${seconds} s a window, ${runs} runs, min / median / max, % of a core:`);
  console.log(`  the page's renderer, main menu:                      ${spread(figures.menu)}`);
  console.log(`  the page's renderer, a game, no input, from 3 s:     ${spread(figures.early)}`);
  console.log(`  the page's renderer, a game, no input, from ${3 + seconds} s:    ${spread(figures.game)}`);
  console.log(`  the renderer's threads, main menu:                  ${spread(figures.menuThreads)}`);
  console.log(`  the renderer's threads, a game, from 3 s:            ${spread(figures.earlyThreads)}`);
  console.log(`  the renderer's threads, a game, from ${3 + seconds} s:           ${spread(figures.gameThreads)}`);
  console.log(`  all of Chromium, main menu:                          ${spread(figures.menuAll)}`);
  console.log(`  all of Chromium, a game, no input, from 3 s:         ${spread(figures.earlyAll)}`);
  console.log(`  all of Chromium, a game, no input, from ${3 + seconds} s:        ${spread(figures.gameAll)}`);
} finally {
  await browser.close();
  site.close();
  removeProfiles();
}
