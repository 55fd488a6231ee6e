// The browser engines a player's browser is built on, each behind a thin
// driver, so that one table of page tests runs in every one of them:
//   firefox   Debian's firefox-esr, driven by puppeteer-core over WebDriver BiDi;
//   webkit    WebKitGTK's MiniBrowser through its WebDriver (WebKitWebDriver,
//             with selenium-webdriver as the client), on an Xvfb of its own;
//   chromium  Debian's Chromium through puppeteer-core, as the other tests drive it.
// An engine gives visitors (each with a storage of its own), a visitor gives
// tabs, and a tab:
//   evaluate(fn, ...args)  runs fn in the page, its promise awaited (as puppeteer's);
//   keys(names, gapMs)     presses keys by puppeteer's names (Enter, ArrowDown, Space...);
//   type(text), goto(url), reload(), close(), front();
//   shot(selector)         a PNG data URL of the element as the browser shows it;
//   touch(steps)           one finger down, along [[x, y, holdMs], ...] in CSS pixels, up
//                          (a mouse's button where the driver cannot touch).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { Builder, Key } from 'selenium-webdriver';
import { Command, Name } from 'selenium-webdriver/lib/command.js';

import { findChromium, pause } from './support.mjs';

const viewport = { width: 1024, height: 768 };

function commandPath(name) {
  const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
  return found.status === 0 ? found.stdout.trim() : null;
}

// ---- puppeteer: Chromium over DevTools, Firefox over WebDriver BiDi -------
function puppeteerTab(page, touchByMouse) {
  return {
    evaluate: (fn, ...args) => page.evaluate(fn, ...args),
    async keys(names, gapMs = 150) {
      for (const name of names) {
        await page.keyboard.press(name === 'Space' ? ' ' : name);  // BiDi's keyboard knows no "Space"
        await pause(gapMs);
      }
    },
    type: (text) => page.keyboard.type(text),
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    close: () => page.close(),
    front: () => page.bringToFront(),
    shot: async (selector) =>
      'data:image/png;base64,' + await (await page.$(selector)).screenshot({ encoding: 'base64' }),
    async touch(steps) {
      const [[x, y, holdMs]] = steps;
      const finger = touchByMouse ? page.mouse : await page.touchscreen.touchStart(x, y);
      if (touchByMouse) {
        await page.mouse.move(x, y);
        await page.mouse.down();
      }
      await pause(holdMs);
      for (const [nextX, nextY, nextHoldMs] of steps.slice(1)) {
        await finger.move(nextX, nextY);
        await pause(nextHoldMs);
      }
      await (touchByMouse ? page.mouse.up() : finger.end());
    },
  };
}

function puppeteerEngine(name, { product, find, args = [], prefs = {}, touchByMouse = false }) {
  let browser = null;
  let profile = null;
  return {
    name,
    missing: () => (find() ? null : `${name} is not installed`),
    async start() {
      profile = fs.mkdtempSync(path.join(os.tmpdir(), `brixfall-${name}-`));
      browser = await puppeteer.launch({ browser: product, executablePath: find(), userDataDir: profile, args,
        extraPrefsFirefox: prefs, headless: true });
    },
    async stop() {
      await browser?.close();
      // The browser may still be writing its profile as it ends.
      if (profile) fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
    version: () => browser.version(),
    async visitor() {
      const context = await browser.createBrowserContext();
      return {
        async open(url) {
          const page = await context.newPage();
          await page.setViewport(viewport);
          const tab = puppeteerTab(page, touchByMouse);
          if (url) await tab.goto(url);
          return tab;
        },
        close: () => context.close(),
      };
    },
  };
}

const chromiumArgs = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])];

// ---- WebKitGTK: its WebDriver, on an X display of the tests' own ------------
function miniBrowser() {
  if (process.env.MINIBROWSER) return process.env.MINIBROWSER;
  const where = ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib64', '/usr/lib', '/usr/libexec'];
  for (const folder of where) {
    for (const version of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
      const binary = path.join(folder, version, 'MiniBrowser');
      if (fs.existsSync(binary)) return binary;
    }
  }
  return null;
}

const keyNames = { Enter: Key.ENTER, Escape: Key.ESCAPE, Space: Key.SPACE, ArrowUp: Key.ARROW_UP,
  ArrowDown: Key.ARROW_DOWN, ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT, Backspace: Key.BACK_SPACE };

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer().once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// A private X server on a display that no one else uses. Xvfb's own choice
// (-displayfd alone) takes the lowest number without a lock file in this
// /tmp, which an X server of another /tmp, or one whose lock file was
// removed, may hold all the same (their clients then reach ours, or ours
// theirs): a number far above the usual ones, with no lock file and no
// socket of that name (the abstract ones are in /proc/net/unix), and Xvfb
// says on a descriptor when it is ready.
function displayInUse(number) {
  const unix = fs.readFileSync('/proc/net/unix', 'utf8');
  return fs.existsSync(`/tmp/.X${number}-lock`) || unix.includes(`/tmp/.X11-unix/X${number}\n`);
}

async function startXvfb() {
  for (let tries = 0; ; ++tries) {
    const number = 1000 + Math.floor(Math.random() * 9000);
    if (displayInUse(number)) continue;
    const server = startHelper('Xvfb', [`:${number}`, '-displayfd', '3', '-nolisten', 'tcp', '-screen', '0',
      '1280x1024x24'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    const started = await new Promise((resolve) => {
      let told = '';
      server.stdio[3].on('data', (data) => {
        told += data;
        if (told.includes('\n')) resolve(true);
      });
      server.once('exit', () => resolve(false));
    });
    if (started) {
      return {
        display: `:${number}`,
        stop: () => stopProcess(server),
        get ended() { return server.exitCode ?? server.signalCode; },
      };
    }
    // Taken by another server between the look and the start.
    if (tries === 4) throw new Error('Xvfb did not start on a free display');
  }
}

// The helpers end with the tests, even with a test process that ends early.
const helpers = new Set();
process.on('exit', () => {
  for (const child of helpers) child.kill('SIGTERM');
});

function startHelper(command, args, options) {
  const child = spawn(command, args, options);
  helpers.add(child);
  child.once('exit', () => helpers.delete(child));
  return child;
}

function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
}

async function startWebDriver(display) {
  for (let tries = 0; ; ++tries) {
    const port = await freePort();
    const driver = startHelper('WebKitWebDriver', [`--port=${port}`], { env: { ...process.env, DISPLAY: display },
      stdio: ['ignore', 'ignore', 'pipe'] });
    // What the driver and its browsers last said, for a browser that does not start.
    let said = '';
    driver.stderr.on('data', (data) => { said = (said + data).slice(-2000); });
    const url = `http://127.0.0.1:${port}`;
    for (let waited = 0; waited < 100 && driver.exitCode === null; ++waited) {
      const ready = await fetch(url + '/status').then((response) => response.ok, () => false);
      if (ready) return { url, stop: () => stopProcess(driver), said: () => said };
      await pause(50);
    }
    await stopProcess(driver);
    // Another program took the port between the look and the driver's start.
    if (tries === 2) throw new Error('WebKitWebDriver did not answer on a free port');
  }
}

// Each WebDriver session is one MiniBrowser with a storage of its own. Its
// commands go to the window last switched to, so a tab's commands go in turn.
// A browser that cannot start (its display gone, say) leaves the driver's
// answer waiting for ever: that fails the test, with what is known.
const browserStartMs = 60000;

async function webDriverVisitor({ url: server, said }, binary, xvfb) {
  let timer = 0;
  const driver = await Promise.race([
    new Builder().usingServer(server).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary, args: ['--automation'] },
    }).build(),
    new Promise((resolve, reject) => {
      timer = setTimeout(() => reject(new Error(`MiniBrowser did not start within ${browserStartMs} ms (the ` +
        `tests' Xvfb on ${xvfb.display} ${xvfb.ended === null ? 'runs' : `ended: ${xvfb.ended}`}); it said:\n` +
        said())), browserStartMs);
    }),
  ]).finally(() => clearTimeout(timer));
  const version = (await driver.getCapabilities()).get('browserVersion');
  let queue = Promise.resolve();
  let current = await driver.getWindowHandle();
  let firstUnused = current;
  const inTurn = (handle, job) => {
    const result = queue.then(async () => {
      if (current !== handle) {
        await driver.switchTo().window(handle);
        current = handle;
      }
      return job();
    });
    queue = result.catch(() => {});
    return result;
  };

  async function newWindow() {
    if (firstUnused) {
      const handle = firstUnused;
      firstUnused = null;
      return handle;
    }
    return inTurn(current, async () => {
      if (current === null) await driver.switchTo().window((await driver.getAllWindowHandles())[0]);
      await driver.switchTo().newWindow('window');
      current = await driver.getWindowHandle();
      return current;
    });
  }

  // The function's source, evaluated in the page's global scope, as puppeteer's evaluate does.
  const evaluateScript = `const [source, args, done] = [arguments[0], JSON.parse(arguments[1]), arguments[2]];
    Promise.resolve().then(() => (0, eval)('(' + source + ')')(...args)).then(
      (value) => done({ value: value === undefined ? null : value }),
      (error) => done({ error: String((error && error.stack) || error) }));`;

  function tab(handle) {
    const run = (job) => inTurn(handle, job);
    return {
      async evaluate(fn, ...args) {
        const answer = await run(() => driver.executeAsyncScript(evaluateScript, fn.toString(), JSON.stringify(args)));
        if (answer.error) throw new Error(answer.error);
        return answer.value;
      },
      async keys(names, gapMs = 150) {
        for (const name of names) {
          const key = keyNames[name] ?? name;
          await run(() => driver.actions().keyDown(key).keyUp(key).perform());
          await pause(gapMs);
        }
      },
      type: (text) => run(() => driver.actions().sendKeys(text).perform()),
      goto: (url) => run(() => driver.get(url)),
      reload: () => run(() => driver.navigate().refresh()),
      async close() {
        await run(() => driver.close());
        current = null;
      },
      front: () => run(() => {}),
      // The element's own screenshot loses its last rows in WebKitGTK's
      // driver: the viewport's, cut to the element's box.
      async shot(selector) {
        const viewport = 'data:image/png;base64,' + await run(() => driver.takeScreenshot());
        return this.evaluate(async (url, which) => {
          const box = document.querySelector(which).getBoundingClientRect();
          const image = new Image();
          image.src = url;
          await image.decode();
          const [x, y, width, height] = [box.left, box.top, box.width, box.height].map(Math.round);
          const cut = Object.assign(document.createElement('canvas'), { width, height });
          cut.getContext('2d').drawImage(image, x, y, width, height, 0, 0, width, height);
          return cut.toDataURL('image/png');
        }, viewport, selector);
      },
      // The W3C touch pointer: WebKitGTK's driver takes it, the page hears
      // what the driver makes of it.
      touch(steps) {
        const [first, ...rest] = steps.map(([x, y, holdMs]) => [
          { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport', duration: 0 },
          { type: 'pause', duration: holdMs }]);
        const actions = [first[0], { type: 'pointerDown', button: 0 }, first[1], ...rest.flat(),
          { type: 'pointerUp', button: 0 }];
        return run(() => driver.execute(new Command(Name.ACTIONS).setParameter('actions',
          [{ type: 'pointer', id: 'finger', parameters: { pointerType: 'touch' }, actions }])));
      },
    };
  }

  return {
    version,
    async open(url) {
      const handle = await newWindow();
      await inTurn(handle, () => driver.manage().window().setRect(viewport));
      const opened = tab(handle);
      if (url) await opened.goto(url);
      return opened;
    },
    close: () => queue.then(() => driver.quit()),
  };
}

function webkitEngine() {
  let xvfb = null;
  let webDriver = null;
  let version = '';
  return {
    name: 'webkit',
    missing() {
      if (!commandPath('WebKitWebDriver')) return 'WebKitWebDriver is not installed (Debian: webkit2gtk-driver)';
      if (!miniBrowser()) return 'MiniBrowser is not installed (Debian: libwebkit2gtk-4.1-0)';
      if (!commandPath('Xvfb')) return 'Xvfb is not installed (Debian: xvfb)';
      return null;
    },
    async start() {
      xvfb = await startXvfb();
      webDriver = await startWebDriver(xvfb.display);
    },
    async stop() {
      await webDriver?.stop();
      await xvfb?.stop();
    },
    version: () => version,
    async visitor() {
      const visitor = await webDriverVisitor(webDriver, miniBrowser(), xvfb);
      version = `MiniBrowser/${visitor.version}`;
      return visitor;
    },
  };
}

export const engines = {
  chromium: () => puppeteerEngine('chromium', { product: 'chrome', find: () => findChromiumOrNull(),
    args: chromiumArgs }),
  firefox: () => puppeteerEngine('firefox', { product: 'firefox',
    find: () => process.env.FIREFOX ?? commandPath('firefox-esr') ?? commandPath('firefox'),
    // A tab opened beside one that a service worker controls never loads under
    // the driver (its navigation waits, with or without the worker's fetch
    // handler), so the worker stays off; and headless Firefox refuses the
    // driver's touch, so its mouse presses the pad, as WebKit's driver does.
    prefs: { 'dom.serviceWorkers.enabled': false }, touchByMouse: true }),
  webkit: webkitEngine,
};

function findChromiumOrNull() {
  try {
    return findChromium();
  } catch {
    return null;
  }
}
