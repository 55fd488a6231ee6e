// What the browser tests share: the site served from this machine, Debian's
// Chromium driven by puppeteer-core, and the headless runner for the same keys.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const here = path.dirname(new URL(import.meta.url).pathname);
const source = path.resolve(here, '../..');
export const siteDir = path.resolve(process.env.BRIXFALL_SITE ?? path.join(source, 'build-web/site'));
export const headless = path.resolve(process.env.BRIXFALL_HEADLESS ?? path.join(source, 'build/brixfall-headless'));
export const gameDir = path.resolve(process.env.BRIXFALL_GAME ?? path.join(source, 'build/game'));

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.ico': 'image/vnd.microsoft.icon', '.webmanifest': 'application/manifest+json',
};

// The headers that isolate a page from other sites, as ./play-web's server sends them.
export const isolation = { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' };

// A static server on a free port of the loopback address, as ./play-web's
// serves the folder (`isolated: false`: as a host that sends no isolation
// headers); `served.dir` may change to serve another version.
// BRIXFALL_WEB_ISOLATED=0 serves every page of the tests so, for a run of
// them all with the program on the page's thread. `prelude`: a script the
// page runs before its own (a browser without some feature, as an older one).
const isolatedByDefault = process.env.BRIXFALL_WEB_ISOLATED !== '0';
export async function serveSite(dir = siteDir, { isolated = isolatedByDefault, prelude = '' } = {}) {
  const served = { dir, requests: [] };
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    served.requests.push(name);
    const file = path.join(served.dir, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(served.dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
      ...(isolated ? isolation : {}) });
    if (prelude && path.basename(file) === 'index.html') {
      response.end(fs.readFileSync(file, 'utf8').replace('<head>', `<head>\n<script>${prelude}</script>`));
      return;
    }
    fs.createReadStream(file).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return Object.assign(served, {
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => { server.closeAllConnections(); server.close(); },
  });
}

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0) return found.stdout.trim();
  }
  throw new Error('Chromium not found: install the Debian package chromium or set CHROMIUM');
}

// Temporary folders of this test file, removed when its process ends, passed or failed.
const scratch = [];
const removeFolder = (folder) => fs.rmSync(folder, { recursive: true, force: true, maxRetries: 5 });
process.on('exit', () => scratch.splice(0).forEach(removeFolder));
export function scratchFolder(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `brixfall-${name}-`));
  scratch.push(folder);
  return folder;
}

export const profiles = [];

export async function launchBrowser() {
  const profile = scratchFolder('chromium');
  profiles.push(profile);
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: findChromium(), userDataDir: profile, args, headless: true });
}

export function removeProfiles() {
  profiles.splice(0).forEach(removeFolder);
}

export async function openGame(context, url, viewport = { width: 1024, height: 768 }) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport(viewport);
  await page.goto(url);
  await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun === true);
  return page;
}

// A phone: touch events, its viewport and its pixel density, as DevTools emulates one.
export async function openPhone(context, url, { width, height, scale = 3 }) {
  return openGame(context, url, { width, height, deviceScaleFactor: scale, isMobile: true, hasTouch: true,
    isLandscape: width > height });
}

// Fingers on a touch screen (DevTools' touch events): each finger by its
// number, at a point in the page's CSS pixels.
export class Fingers {
  constructor(page) {
    this.page = page;
    this.points = new Map();
  }

  async session() {
    this.client ??= await this.page.createCDPSession();
    return this.client;
  }

  async send(type, points = this.points) {
    const touchPoints = [...points].map(([id, [x, y]]) => ({ id, x, y, radiusX: 4, radiusY: 4, force: 1 }));
    await (await this.session()).send('Input.dispatchTouchEvent', { type, touchPoints });
  }

  async down(id, [x, y]) {
    this.points.set(id, [x, y]);
    await this.send('touchStart');
  }

  async move(id, [x, y]) {
    this.points.set(id, [x, y]);
    await this.send('touchMove');
  }

  // DevTools takes the fingers lifted; the others stay down.
  async up(id) {
    const lifted = new Map([[id, this.points.get(id)]]);
    this.points.delete(id);
    await this.send('touchEnd', lifted);
  }

  // A short press, as a thumb taps.
  async tap(point, holdMs = 60) {
    await this.down(99, point);
    await pause(holdMs);
    await this.up(99);
  }
}

// The middle of an element, and a point at `reach` of its radius in the
// direction `degrees` (0 to the right, 90 down).
export async function pointOf(page, selector, degrees = null, reach = 0.75) {
  return page.$eval(selector, (element, angle, far) => {
    const box = element.getBoundingClientRect();
    const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
    if (angle === null) return [x, y];
    const radius = Math.min(box.width, box.height) / 2 * far;
    return [x + radius * Math.cos(angle * Math.PI / 180), y + radius * Math.sin(angle * Math.PI / 180)];
  }, degrees, reach);
}

export const pause = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// The runner in a fresh copy of the game folder (or in `folder`, for a run
// that goes on from an earlier one): each shot as a PNG data URL.
export function runHeadless({ script, shots, until, folder, args = [] }) {
  const where = folder ?? scratchFolder('runner');
  if (!folder) fs.cpSync(gameDir, where, { recursive: true });
  fs.writeFileSync(path.join(where, 'keys.txt'), script);
  const options = ['--keys', 'keys.txt', '--until', String(until)];
  for (const [time, name] of Object.entries(shots)) options.push('--shot', `${time}=${path.join(where, name)}`);
  spawnSync(headless, [...options, '--', ...args], { cwd: where, encoding: 'utf8' });
  const pictures = {};
  for (const name of Object.values(shots)) {
    pictures[name] = 'data:image/png;base64,' + fs.readFileSync(path.join(where, name + '.png')).toString('base64');
  }
  return { folder: where, pictures };
}

// How many pixels of two PNG data URLs differ (all of them when the sizes do).
export async function differingPixels(page, first, second, region = null) {
  return page.evaluate(async (a, b, area) => {
    const pixelsOf = async (url) => {
      const image = new Image();
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return context.getImageData(0, 0, image.width, image.height);
    };
    const [one, two] = [await pixelsOf(a), await pixelsOf(b)];
    if (one.width !== two.width || one.height !== two.height) return one.width * one.height;
    const [x0, y0, x1, y1] = area ?? [0, 0, one.width - 1, one.height - 1];
    let differing = 0;
    for (let y = y0; y <= y1; ++y) {
      for (let x = x0; x <= x1; ++x) {
        const at = (y * one.width + x) * 4;
        if (one.data[at] !== two.data[at] || one.data[at + 1] !== two.data[at + 1] ||
            one.data[at + 2] !== two.data[at + 2]) ++differing;
      }
    }
    return differing;
  }, first, second, region);
}

// Waits until the page's screen is the expected picture (in `region`, when
// given); gives the last difference.
export async function waitForScreen(page, expected, timeoutMs = 10000, region = null) {
  const until = Date.now() + timeoutMs;
  let differing = -1;
  while (Date.now() < until) {
    const shown = await page.evaluate(() => brixfall.screenshot());
    differing = shown ? await differingPixels(page, shown, expected, region) : -1;
    if (differing === 0) return 0;
    await pause(100);
  }
  return differing;
}

export async function screenSize(page) {
  return page.evaluate(async () => {
    const image = new Image();
    image.src = await brixfall.screenshot();
    await image.decode();
    return [image.width, image.height];
  });
}

export function tapeFixture(name) {
  return path.join(source, 'tests/e2e/tapes', name);
}

// The runner's replay of a tape's bytes: its final screen (the tape's last moment),
// and its check's exit status and line.
export function runnerReplay(bytes) {
  const where = scratchFolder('replay');
  fs.writeFileSync(path.join(where, 'tape.bxr'), bytes);
  spawnSync(headless, ['--replay', 'tape.bxr', '--final', 'final'], { cwd: where, encoding: 'utf8' });
  const check = spawnSync(headless, ['--replay', 'tape.bxr', '--verify'], { cwd: where, encoding: 'utf8' });
  const final = 'data:image/png;base64,' + fs.readFileSync(path.join(where, 'final.png')).toString('base64');
  fs.rmSync(where, { recursive: true, force: true });
  return { final, status: check.status, line: check.stdout.trim() };
}

export function hallOfFameFixture(name) {
  return path.join(source, 'tests/fuzz/corpus/hall_of_fame', name);
}

export { execFileSync };

// The entries of a hall-of-fame file as the runner shows them ("Web Classic 6"),
// the empty places left out.
export function hallOfFameEntries(bytes) {
  const where = scratchFolder('table');
  fs.cpSync(gameDir, where, { recursive: true });
  fs.writeFileSync(path.join(where, 'BRIXFALL.HOF'), bytes);
  runHeadless({ script: '1 Down\n1.5 Enter\n', shots: { 3: 'table' }, until: 4, folder: where });
  const lines = fs.readFileSync(path.join(where, 'table.txt'), 'utf8').split('\n').slice(9, 21);
  fs.rmSync(where, { recursive: true, force: true });
  return lines.map((line) => line.replace(/^[^║]*║|║[^║]*$/g, '').trim().replace(/\s+/g, ' '))
    .filter((entry) => !/^-?\d+$/.test(entry));
}
