// The site in Debian's headless Chromium: the page plays the game as the
// headless runner plays it, keeps its files in the browser's storage, and
// takes its keys and pads from the browser.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  differingPixels, hallOfFameEntries, hallOfFameFixture, launchBrowser, openGame, pause, removeProfiles, runHeadless,
  runnerReplay, scratchFolder, screenSize, serveSite, tapeFixture, waitForScreen,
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

// Each test has a storage of its own, as a new visitor has.
async function visitor() {
  return browser.createBrowserContext();
}

async function press(page, keys, gapMs = 150) {
  for (const key of keys) {
    await page.keyboard.press(key);
    await pause(gapMs);
  }
}

const screenshot = (page) => page.evaluate(() => brixfall.screenshot());

// The runner's main menu, and its screens after the keys given in its script.
const menu = runHeadless({ script: '', shots: { 2: 'menu' }, until: 3 }).pictures.menu;
// The game-over box, inside its frame: the same whatever the pieces were.
const gameOverBox = runHeadless({ script: '1 Enter\n2 Enter\n4 Space\n5 Esc\n', shots: { 6: 'box' }, until: 7 })
  .pictures.box;
const boxArea = [176, 144, 447, 223];
const panelArea = [16, 32, 135, 63];  // the score and the speed
const nameEntry = runHeadless({ script: '1 Enter\n2 Enter\n4 Space\n5 Esc\n5.2 Enter\n', shots: { 9: 'entry' },
  until: 10 }).pictures.entry;
const menuAfterGame = runHeadless({ script: '1 Enter\n2 Enter\n4 Space\n5 Esc\n5.2 Enter\n9 text Web\n10 Enter\n',
  shots: { 11: 'menu' }, until: 12 }).pictures.menu;
const emptyTable = runHeadless({ script: '1 Down\n1.5 Enter\n', shots: { 3: 'table' }, until: 4 }).pictures.table;

const otherTable = hallOfFameFixture('played.hof');
// That table merged with one entry of a game (its lowest entry, below the
// empty places' zero, drops out).
const importedWith = (name) =>
  ['Zorvia Bastard! 32767', 'Player two Hard 1200', '♥ heart Classic 75', `${name} Classic 6`];

// Waits until the page shows a screen of that size (a mode of the program's).
async function waitForSize(page, [width, height], timeout = 20000) {
  await page.waitForFunction(async (w, h) => {
    const shown = await brixfall.screenshot();
    if (!shown) return false;
    const image = new Image();
    image.src = shown;
    await image.decode();
    return image.width === w && image.height === h;
  }, { timeout, polling: 100 }, width, height);
}

// A game from the main menu, ended at once (one piece dropped, Esc, Enter
// at the game-over box): its score earns a place, and the name entry shows.
async function playToNameEntry(page) {
  await page.bringToFront();
  await press(page, ['Enter', 'Enter']);
  await waitForSize(page, [640, 480]);
  await endGame(page);
}

async function endGame(page, { drop = true } = {}) {
  // Keys that come before the game takes them, or while a piece drops, are
  // not seen: each again until its effect shows (the score, the box).
  for (let tries = 0; drop && await waitForScreen(page, gameOverBox, 1000, panelArea) !== 0; ++tries) {
    assert.ok(tries < 10, 'the score of one piece dropped');
    await press(page, ['Space']);
  }
  for (let tries = 0; await waitForScreen(page, gameOverBox, 1000, boxArea) !== 0; ++tries) {
    assert.ok(tries < 10, 'the game-over box after Esc');
    await press(page, ['Escape']);
  }
  await press(page, ['Enter']);
  if (drop) assert.equal(await waitForScreen(page, nameEntry, 20000), 0, 'the name entry after the game');
}

// The same, with `name` entered; returns once the main menu shows again.
async function enterResult(page, name) {
  await playToNameEntry(page);
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  assert.equal(await waitForScreen(page, menuAfterGame), 0, 'the main menu after the name entry');
}

// The hall of fame as the browser's storage holds it (not the page's memory).
async function storedEntries(page) {
  const bytes = await page.evaluate(async () => {
    const done = (request) => new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const database = await done(indexedDB.open('/brixfall'));
    const store = database.transaction(['FILE_DATA']).objectStore('FILE_DATA');
    const key = (await done(store.getAllKeys())).find((path) => path.toUpperCase() === '/BRIXFALL/BRIXFALL.HOF');
    const entry = key && await done(store.get(key));
    database.close();
    return entry ? Array.from(entry.contents) : null;
  });
  return bytes ? hallOfFameEntries(Buffer.from(bytes)) : [];
}

// The lines of the merge run for this file: "Play again" shows once that run
// has ended, and may already show from the run before.
async function watchMerges(page) {
  await page.evaluate(() => {
    window.mergesEnded = 0;
    const playAgain = document.getElementById('play-again');
    new MutationObserver(() => { if (!playAgain.hidden) window.mergesEnded += 1; })
      .observe(playAgain, { attributes: true, attributeFilter: ['hidden'] });
  });
}

async function mergeLines(page) {
  await page.waitForFunction(() => window.mergesEnded > 0, { timeout: 20000 });
  return page.$eval('#output', (output) => output.hidden ? '' : output.textContent);
}

async function importFile(page, file) {
  await page.bringToFront();  // a tab in the background has its timers slowed
  await watchMerges(page);
  await (await page.$('#import')).uploadFile(file);
  return mergeLines(page);
}

describe('the page', () => {
  test('shows the main menu cell for cell and colour for colour as the runner does', async () => {
    const context = await visitor();
    const page = await openGame(context, site.url);
    assert.equal(await waitForScreen(page, menu), 0, 'pixels that differ from the runner\'s main menu');
    assert.deepEqual(await screenSize(page), [720, 400]);
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  test('Enter, Enter starts a game with the well\'s frames and the status panel', async () => {
    const runner = runHeadless({ script: '1 Enter\n2 Enter\n', shots: { 4: 'game' }, until: 5 });
    const context = await visitor();
    const page = await openGame(context, site.url);
    await waitForScreen(page, menu);
    await press(page, ['Enter', 'Enter']);
    await pause(1500);
    const shown = await screenshot(page);
    assert.deepEqual(await screenSize(page), [640, 480]);
    // The frames (panel, well, preview) are in the same places and colours;
    // the pieces and the background differ with the random numbers.
    const frames = [[15, 31, 136, 64], [219, 39, 420, 440], [449, 39, 570, 138]];
    for (const [x0, y0, x1, y1] of frames) {
      for (const edge of [[x0, y0, x1, y0], [x0, y1, x1, y1], [x0, y0, x0, y1], [x1, y0, x1, y1]]) {
        assert.equal(await differingPixels(page, shown, runner.pictures.game, edge), 0, `frame edge ${edge}`);
      }
    }
    assert.equal(await differingPixels(page, shown, runner.pictures.game, [16, 32, 135, 63]), 0,
      'the status panel');
    await context.close();
  });

  test('the keys of the game never scroll the page or leave it; the browser keeps its shortcuts', async () => {
    const context = await visitor();
    const page = await openGame(context, site.url, { width: 800, height: 500 });
    await waitForScreen(page, menu);
    await page.evaluate(() => {
      const filler = document.createElement('div');
      filler.style.height = '3000px';
      document.body.append(filler);
      document.body.style.height = 'auto';
    });
    await press(page, ['Enter', 'Enter']);
    await pause(800);
    const before = await screenshot(page);
    await press(page, ['ArrowLeft', 'ArrowRight', 'ArrowDown', 'ArrowUp', 'Space', 'PageDown', 'End', 'Tab',
      'Backspace', 'ArrowDown', 'Space']);
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    assert.notEqual(await differingPixels(page, before, await screenshot(page)), 0, 'the keys reached the game');
    const kept = await page.evaluate(() => {
      const cases = [
        ['ArrowUp', {}], ['ArrowDown', {}], ['ArrowLeft', { altKey: true }], [' ', {}], ['Backspace', {}],
        ['Tab', {}], ['/', {}], ['w', { ctrlKey: true }], ['r', { ctrlKey: true }], ['F5', {}],
      ];
      return cases.map(([key, modifiers]) => {
        const event = new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true, ...modifiers });
        window.dispatchEvent(event);
        return [key, modifiers.ctrlKey ? 'ctrl' : modifiers.altKey ? 'alt' : '', event.defaultPrevented];
      });
    });
    assert.deepEqual(kept, [
      ['ArrowUp', '', true], ['ArrowDown', '', true], ['ArrowLeft', 'alt', true], [' ', '', true],
      ['Backspace', '', true], ['Tab', '', true], ['/', '', true], ['w', 'ctrl', false], ['r', 'ctrl', false],
      ['F5', '', false],
    ]);
    await context.close();
  });

  test('the Info screen\'s picture is the runner\'s, at its own 320 by 200', async () => {
    const picture = runHeadless({ script: '1 Down\n1.5 Down\n2 Enter\n3 char m\n', shots: { 5: 'picture' },
      until: 6 }).pictures.picture;
    const context = await visitor();
    const page = await openGame(context, site.url);
    await waitForScreen(page, menu);
    await press(page, ['ArrowDown', 'ArrowDown', 'Enter'], 300);
    await pause(700);
    await press(page, ['m']);
    assert.equal(await waitForScreen(page, picture, 5000), 0, 'pixels that differ from the runner\'s picture');
    assert.deepEqual(await screenSize(page), [320, 200]);
    await context.close();
  });

  test('?scale=whole shows the screen by whole factors, pixel for pixel', async () => {
    const context = await visitor();
    const page = await openGame(context, site.url + '?scale=whole', { width: 1024, height: 768 });
    await waitForScreen(page, menu);
    const shown = await page.evaluate(() => {
      const screen = document.getElementById('screen');
      const box = screen.getBoundingClientRect();
      return [screen.width, screen.height, Math.round(box.width), Math.round(box.height), screen.style.imageRendering];
    });
    // The page's area is at most 1024 wide: one whole factor of 720, at 4:3.
    assert.deepEqual(shown, [720, 540, 720, 540, 'pixelated']);
    await context.close();
  });

  // Only the changed box of each drawing reaches the canvas: what the page
  // shows must still be the program's whole screen, on both of the canvas's
  // paths (drawn as it is at a factor of one, scaled from its own size above).
  for (const [viewport, factor] of [[{ width: 1024, height: 768 }, 1], [{ width: 1400, height: 1300 }, 2]]) {
    test(`a game's canvas after its falls is the program's screen, at a whole factor of ${factor}`, async () => {
      const context = await visitor();
      const page = await openGame(context, site.url + '?scale=whole', viewport);
      await waitForScreen(page, menu);
      await press(page, ['Enter'], 300);
      await press(page, ['Enter'], 3000);
      await press(page, ['p'], 500);  // held still, so the two pictures are of the same moment
      const expected = await screenshot(page);
      const box = await page.evaluate(() => {
        const { x, y, width, height } = document.getElementById('screen').getBoundingClientRect();
        return { x, y, width, height };
      });
      assert.deepEqual([box.width, box.height], [640 * factor, 480 * factor]);
      const shown = 'data:image/png;base64,' + await page.screenshot({ clip: box, encoding: 'base64' });
      // The program's picture at the same whole factor, pixel for pixel.
      const scaled = await page.evaluate(async (url, by) => {
        const image = new Image();
        image.src = url;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.width * by;
        canvas.height = image.height * by;
        const context = canvas.getContext('2d');
        context.imageSmoothingEnabled = false;
        context.drawImage(image, 0, 0, canvas.width, canvas.height);
        return canvas.toDataURL('image/png');
      }, expected, factor);
      assert.equal(await differingPixels(page, shown, scaled), 0, 'pixels of the canvas that differ');
      await context.close();
    });
  }

  test('F11 and the Full screen button show the screen full screen at 4:3', async () => {
    const context = await visitor();
    const page = await openGame(context, site.url, { width: 1024, height: 768 });
    await waitForScreen(page, menu);
    const shown = () => page.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect();
      return [document.fullscreenElement?.id ?? null, Math.round(box.width), Math.round(box.height)];
    });
    const [, width, height] = await shown();
    assert.ok(width < 1024 && Math.abs(width / height - 4 / 3) < 0.01, `${width}x${height} in the page`);
    await press(page, ['F11'], 500);
    assert.deepEqual(await shown(), ['stage', 1024, 768]);
    await press(page, ['F11'], 500);
    assert.deepEqual(await shown(), [null, width, height]);
    await page.click('#full-screen');
    await pause(500);
    assert.deepEqual(await shown(), ['stage', 1024, 768]);
    assert.equal(await waitForScreen(page, menu, 1000), 0, 'still the main menu');
    await context.close();
  });
});

describe('the sound', () => {
  test('the game-over tones sound back to back as square waves on the audio clock', async () => {
    const context = await visitor();
    const page = await context.newPage();
    // Every oscillator the page starts, as the audio clock has it.
    await page.evaluateOnNewDocument(() => {
      window.oscillators = [];
      const create = AudioContext.prototype.createOscillator;
      AudioContext.prototype.createOscillator = function () {
        const oscillator = create.call(this);
        const seen = {};
        window.oscillators.push(seen);
        const [start, stop] = [oscillator.start.bind(oscillator), oscillator.stop.bind(oscillator)];
        oscillator.start = (when) => {
          Object.assign(seen, { type: oscillator.type, frequency: oscillator.frequency.value, start: when,
            queuedAt: this.currentTime });
          start(when);
        };
        oscillator.stop = (when) => { seen.stop = when; stop(when); };
        return oscillator;
      };
    });
    await page.goto(site.url);
    await page.waitForFunction(() => Module.calledRun === true);
    await waitForScreen(page, menu);
    await press(page, ['Enter', 'Enter']);
    await pause(800);
    // Pieces dropped one after another fill the well to the top.
    for (let drop = 0; drop < 60; ++drop) {
      await press(page, ['Space'], 200);
      if (await page.evaluate(() => window.oscillators.some((o) => o.frequency === 65))) break;
    }
    await pause(1500);
    // Not the settle tone (50 Hz), nor a row's tune (above 1000 Hz).
    const tones = await page.evaluate(() => window.oscillators.filter((o) => o.frequency !== 50 && o.frequency <= 440));
    assert.deepEqual(tones.map((tone) => tone.frequency),
      Array.from({ length: 16 }, (_, i) => 440 - 25 * i), 'the game-over tones');
    for (const [i, tone] of tones.entries()) {
      assert.equal(tone.type, 'square');
      assert.ok(tone.start >= tone.queuedAt, `tone ${i} starts ahead of the audio clock`);
      const seconds = tone.stop - tone.start;
      assert.ok(seconds >= 1 / 18.2 - 1e-6 && seconds <= 1 / 18.2 + 0.008, `tone ${i} lasts ${seconds} s`);
      if (i > 0) assert.ok(Math.abs(tone.start - tones[i - 1].stop) < 1e-9, `tone ${i} joins the one before`);
    }
    await context.close();
  });
});

describe('the game folder in the browser\'s storage', () => {
  test('an option changed before Quit is still changed after a reload', async () => {
    // Sound is three rows above Start Game; Enter steps it to Off.
    const change = ['Enter', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter', 'Escape', 'Escape'];
    const first = runHeadless({
      script: '1 Enter\n1.5 Up\n2 Up\n2.5 Up\n3 Enter\n3.5 Esc\n4 Esc\n', shots: {}, until: 20,
    });
    const options = runHeadless({ script: '1 Enter\n', shots: { 2: 'options' }, until: 3, folder: first.folder });
    const context = await visitor();
    const page = await openGame(context, site.url);
    await waitForScreen(page, menu);
    await press(page, change, 300);
    await page.waitForSelector('#play-again:not([hidden])', { timeout: 10000 });
    await page.reload();
    await page.waitForFunction(() => Module.calledRun === true);
    await waitForScreen(page, menu);
    await press(page, ['Enter']);
    assert.equal(await waitForScreen(page, options.pictures.options, 3000), 0, 'the options box after the reload');
    await context.close();
  });

  test('a hall-of-fame entry is stored once the name is entered: after a reload, without a quit, it is in the table',
    async () => {
      const context = await visitor();
      const page = await openGame(context, site.url);
      await enterResult(page, 'Web');
      await page.reload();
      await page.waitForFunction(() => Module.calledRun === true);
      await waitForScreen(page, menu);
      await press(page, ['ArrowDown', 'Enter']);
      assert.notEqual(await waitForScreen(page, emptyTable, 1500), 0, 'the hall of fame after the reload is empty');
      assert.deepEqual(await storedEntries(page), ['Web Classic 6']);
      assert.equal(await page.$eval('#storage-note', (note) => note.hidden), true);
      await context.close();
    });

  // The next screen shows only once the entry is stored: leaving then in any way keeps it.
  const leavings = [
    ['reloaded', async (page) => { await page.reload(); return page; }],
    ['closed', async (page, context) => { await page.close(); return context.newPage(); }],
    ['left for another page', async (page) => { await page.goto(site.url + 'guide.html'); return page; }],
  ];
  for (const [how, leave] of leavings) {
    test(`a page ${how} as soon as the main menu follows the name entry keeps the entry`, async () => {
      const context = await visitor();
      const page = await openGame(context, site.url);
      await enterResult(page, 'Gone');
      const next = await leave(page, context);
      await next.goto(site.url);
      await next.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun === true);
      assert.deepEqual(await storedEntries(next), ['Gone Classic 6']);
      await context.close();
    });
  }

  // The kept games' tapes in the browser's storage.
  const storedTapes = (page) => page.evaluate(async () => {
    const done = (request) => new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const database = await done(indexedDB.open('/brixfall'));
    const keys = await done(database.transaction(['FILE_DATA']).objectStore('FILE_DATA').getAllKeys());
    database.close();
    return keys.filter((key) => /^\/brixfall\/replays\/.*\.bxr$/i.test(key));
  });

  // Two tabs of one visitor share the storage: each save reads the other's
  // entries again and keeps them, and each tab's kept game stays, even one
  // kept without a save (a game earning no place), which stores its tape
  // before the tab has looked at what the other stored.
  const together = [
    ['in turn', async (one, two) => {
      await enterResult(one, 'One');
      await enterResult(two, 'Two');
    }],
    ['at the same moment', async (one, two) => {
      await Promise.all([playToNameEntry(one), playToNameEntry(two)]);
      await one.keyboard.type('One');
      await two.keyboard.type('Two');
      await Promise.all([one.keyboard.press('Enter'), two.keyboard.press('Enter')]);
      await Promise.all([waitForScreen(one, menuAfterGame), waitForScreen(two, menuAfterGame)]);
    }],
    ['in turn, the other\'s game earning no place', async (one, two) => {
      await enterResult(one, 'One');
      await two.bringToFront();
      await press(two, ['Enter', 'Enter']);
      await waitForSize(two, [640, 480]);
      await endGame(two, { drop: false });
      assert.equal(await waitForScreen(two, menuAfterGame), 0, 'the main menu after a game without a place');
    }],
    ['after an import in the other', async (one, two) => {
      await playToNameEntry(two);
      assert.match(await importFile(one, otherTable), /The job is done/);
      await two.keyboard.type('Two');
      await two.keyboard.press('Enter');
      await waitForScreen(two, menuAfterGame);
    }],
  ];
  for (const [when, play] of together) {
    test(`two pages saving ${when} keep every entry`, async () => {
      const context = await visitor();
      const one = await openGame(context, site.url);
      const two = await openGame(context, site.url);
      await Promise.all([waitForScreen(one, menu), waitForScreen(two, menu)]);
      await play(one, two);
      const third = await openGame(context, site.url);
      const stored = await storedEntries(third);
      if (when.includes('import')) assert.deepEqual(stored, importedWith('Two'));
      else if (when.includes('no place')) assert.deepEqual(stored, ['One Classic 6']);
      else assert.deepEqual([...stored].sort(), ['One Classic 6', 'Two Classic 6']);
      const games = when.includes('import') ? 1 : 2;
      assert.equal((await storedTapes(third)).length, games, `the tapes of ${games} games in the storage`);
      await context.close();
    });
  }

  // IndexedDB can refuse a write by throwing at once or by aborting the
  // transaction later (a full disk): either way the save fails with the game's own words.
  const refusals = [
    ['throws', 'throw new DOMException("The quota is used up", "QuotaExceededError");'],
    ['aborts its transaction', 'const request = put.apply(this, args); this.transaction.abort(); return request;'],
  ];
  for (const [how, refusal] of refusals) {
    test(`a write the browser's storage refuses (${how}) fails the import with the read-only message`, async () => {
      const context = await visitor();
      const page = await context.newPage();
      await page.evaluateOnNewDocument((body) => {
        const put = IDBObjectStore.prototype.put;
        const refuse = new Function('put', 'args', body);
        IDBObjectStore.prototype.put = function (...args) {
          return window.refuseWrites ? refuse.call(this, put, args) : put.apply(this, args);
        };
      }, refusal);
      await page.goto(site.url);
      await page.waitForFunction(() => Module.calledRun === true);
      await waitForScreen(page, menu);
      await page.evaluate(() => { window.refuseWrites = true; });
      const lines = await importFile(page, otherTable);
      assert.match(lines, /The drive seems to be an read-only device\. Settings and HiScores aren't saved!/);
      assert.doesNotMatch(lines, /The job is done/);
      await page.evaluate(() => { window.refuseWrites = false; });
      await page.reload();
      await page.waitForFunction(() => Module.calledRun === true);
      assert.deepEqual(await storedEntries(page), [], 'what the storage holds after the refusal');
      await context.close();
    });
  }

  test('without storage the game still runs and the page says results will not be kept', async () => {
    const context = await visitor();
    const page = await context.newPage();
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(window, 'indexedDB', { value: undefined });
    });
    await page.goto(site.url);
    await page.waitForFunction(() => Module.calledRun === true);
    assert.equal(await waitForScreen(page, menu), 0);
    assert.equal(await page.$eval('#storage-note', (note) => note.hidden), false);
    await context.close();
  });
});

describe('the merge in the browser', () => {
  const damaged = path.join(scratchFolder('damaged'), 'BRIXFALL.HOF');
  const bytes = fs.readFileSync(otherTable);
  bytes[100] ^= 0x55;
  fs.writeFileSync(damaged, bytes);

  test('an imported hall of fame is merged with the merge\'s own lines; a damaged one is refused', async () => {
    const merged = runHeadless({ script: '', shots: {}, until: 5, args: ['/addhof', otherTable] });
    const table = runHeadless({ script: '1 Down\n1.5 Enter\n', shots: { 3: 'table' }, until: 4,
      folder: merged.folder });
    const context = await visitor();
    const page = await openGame(context, site.url);
    await waitForScreen(page, menu);

    const refused = await importFile(page, damaged);
    assert.match(refused, /Specified file don't exist!/);
    assert.doesNotMatch(refused, /The job is done/);

    const lines = await importFile(page, otherTable);
    assert.match(lines, /Opening '\/IMPORT\/BRIXFALL\.HOF'\.\.\./);
    assert.match(lines, /Both 'Hall of Fame' files were compared\. The job is done\. Enjoy!/);

    await page.click('#play-again');
    await waitForScreen(page, menu);
    await press(page, ['ArrowDown', 'Enter']);
    assert.equal(await waitForScreen(page, table.pictures.table, 3000), 0, 'the merged hall of fame');

    const download = await page.evaluate(() => {
      const name = FS.readdir('/brixfall').find((entry) => entry.toUpperCase() === 'BRIXFALL.HOF');
      return Array.from(FS.readFile('/brixfall/' + name));
    });
    assert.deepEqual(Buffer.from(download), fs.readFileSync(path.join(merged.folder, 'BRIXFALL.HOF')));
    await context.close();
  });

  // Asked for during a game, an import or a replay would end the run and
  // throw the game away: each waits, and says so, until the result is entered.
  const watchedTape = tapeFixture('bastard.bxr');
  const asks = [
    ['an import', async (page) => (await page.$('#import')).uploadFile(otherTable), async (page) => {
      assert.match(await mergeLines(page), /The job is done/);
      assert.deepEqual(await storedEntries(page), importedWith('Kept'));
    }],
    ['a replay', async (page) => (await page.$('#open-replay')).uploadFile(watchedTape), async (page) => {
      assert.equal(await waitForScreen(page, runnerReplay(fs.readFileSync(watchedTape)).final, 20000), 0,
        'the replay\'s last screen');
      assert.deepEqual(await storedEntries(page), ['Kept Classic 6']);
    }],
  ];
  for (const [what, ask, afterwards] of asks) {
    test(`${what} asked for during a game waits, and says so, until the game's result is entered`, async () => {
      const context = await visitor();
      const page = await openGame(context, site.url);
      await waitForScreen(page, menu);
      await press(page, ['Enter', 'Enter']);
      await waitForSize(page, [640, 480]);
      await watchMerges(page);
      await ask(page);
      await page.waitForSelector('#waiting-note:not([hidden])', { timeout: 5000 });
      await endGame(page);
      assert.equal(await page.evaluate(() => window.mergesEnded), 0, 'the run went on to the name entry');
      await page.keyboard.type('Kept');
      await page.keyboard.press('Enter');
      await afterwards(page);
      assert.equal(await page.$eval('#waiting-note', (note) => note.hidden), true);
      await context.close();
    });
  }
});

describe('replays on the page', () => {
  // Every record of the browser's storage: its path, time stamp and bytes.
  const storedRecords = (page) => page.evaluate(async () => {
    const done = (request) => new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const database = await done(indexedDB.open('/brixfall'));
    const store = database.transaction(['FILE_DATA']).objectStore('FILE_DATA');
    const [keys, values] = [await done(store.getAllKeys()), await done(store.getAll())];
    database.close();
    return keys.map((key, i) => [key, values[i].timestamp.getTime(), Array.from(values[i].contents ?? []).join()]);
  });

  async function downloadsTo(page) {
    const folder = scratchFolder('downloads');
    const session = await page.createCDPSession();
    await session.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
    return folder;
  }

  async function downloaded(folder, name, timeoutMs = 10000) {
    const file = path.join(folder, name);
    for (const until = Date.now() + timeoutMs; !fs.existsSync(file); await pause(50)) {
      assert.ok(Date.now() < until, `${name} downloaded`);
    }
    return fs.readFileSync(file);
  }

  test('a game played on the page is kept: listed, watched to the runner\'s last screen, downloaded and shared byte for byte',
    async () => {
      const context = await visitor();
      const page = await openGame(context, site.url);
      const folder = await downloadsTo(page);
      await enterResult(page, 'Tape');
      await page.click('#replays summary');
      await page.waitForSelector('#replay-list tr', { timeout: 5000 });
      const rows = await page.$$eval('#replay-list tr', (all) => all.map((row) =>
        ({ file: row.dataset.file, cells: Array.from(row.cells, (c) => c.textContent).slice(1, 4),
          link: row.querySelector('a.share').href })));
      assert.equal(rows.length, 1);
      assert.deepEqual(rows[0].cells, ['Classic', '6', 'Tape']);
      const kept = Buffer.from(await page.evaluate((name) => Array.from(FS.readFile('/brixfall/replays/' + name)),
        rows[0].file));
      const stored = (await storedRecords(page)).find(([key]) => key === '/brixfall/replays/' + rows[0].file);
      assert.equal(stored?.[2], Array.from(kept).join(), 'the kept game in the browser\'s storage');

      await page.click('#replay-list tr button:nth-of-type(2)');  // Download
      const bytes = await downloaded(folder, rows[0].file);
      assert.deepEqual(bytes, kept);
      assert.equal(rows[0].link, site.url + '#replay=' + bytes.toString('base64url'));
      if (process.env.BRIXFALL_KEEP_TAPE) fs.copyFileSync(path.join(folder, rows[0].file), process.env.BRIXFALL_KEEP_TAPE);
      fs.rmSync(folder, { recursive: true, force: true });

      // The runner plays the browser's tape to the end it records.
      const runner = runnerReplay(bytes);
      assert.equal(runner.status, 0, runner.line);
      assert.match(runner.line, /matches: score 6, Classic, .* name Tape$/);
      assert.notEqual(await differingPixels(page, runner.final, menuAfterGame), 0, 'the last screen is the game\'s');

      await page.click('#replay-list tr button:nth-of-type(1)');  // Watch
      assert.equal(await waitForScreen(page, runner.final, 20000), 0, 'the watched game\'s last screen');
      await press(page, ['Escape']);
      await page.waitForSelector('#play-again:not([hidden])', { timeout: 5000 });
      assert.equal(await page.$eval('#output', (output) => output.hidden), true, 'no complaint');
      await context.close();
    });

  // One Enter and 255 runs of 2^32 - 1 Enter keys: 1.6 KB claiming some 10^12
  // readings, which a viewer walking the keys one by one takes an hour over.
  function hangingTape() {
    const varint = (n) => {
      const out = [];
      for (; n >= 0x80; n = Math.floor(n / 128)) out.push((n % 128) | 0x80);
      return [...out, n];
    };
    const fixed = (n, count) => Array.from({ length: count }, (_, i) => Math.floor(n / 2 ** (8 * i)) % 256);
    const start = 786295;
    const events = [0x00, 0x0d];
    for (let run = 0; run < 255; ++run) events.push(0xff, ...varint(2 ** 32 - 1 - 32));
    const bytes = [...Buffer.from('BXR'), 1, 4, ...Buffer.from('1.54'), 0, 1, 5, 0, 1, 0, 1, ...varint(start),
      ...fixed(start, 4), 0, ...fixed(0, 8), ...varint(events.length), ...events,
      0, 0, 0, ...varint(start), ...varint(1 + 255 * (2 ** 32 - 1)), ...fixed(0, 16), 0];
    let crc = 0xffffffff;
    for (const byte of bytes) {
      crc ^= byte;
      for (let k = 0; k < 8; ++k) crc = crc & 1 ? (crc >>> 1) ^ 0xedb88320 : crc >>> 1;
    }
    return Buffer.from([...bytes, ...fixed((crc ^ 0xffffffff) >>> 0, 4)]);
  }

  test('a link carrying a tape of 10^12 keys is refused in one line at once, and the page goes on', async () => {
    const bytes = hangingTape();
    assert.ok(bytes.length < 1700, `${bytes.length} bytes`);
    const context = await visitor();
    const page = await context.newPage();
    await page.goto(site.url + '#replay=' + bytes.toString('base64url'));
    await page.waitForSelector('#output:not([hidden])', { timeout: 10000 });
    const lines = (await page.$eval('#output', (output) => output.textContent)).split('\n');
    assert.equal(lines.length, 1, lines.join(' / '));
    assert.match(lines[0], /the tape claims 1095216660226 readings, more than a replay allows \(67108864\)/);
    if (await page.$eval('#play-again', (button) => !button.hidden)) await page.click('#play-again');
    assert.equal(await waitForScreen(page, menu), 0, 'the game goes on');
    await context.close();
  });

  const tape = fs.readFileSync(tapeFixture('bastard.bxr'));
  const damagedTape = Buffer.from(tape);
  damagedTape[60] ^= 0x55;
  const watched = runnerReplay(tape);
  const ways = [
    ['opened with the file picker', async (page, bytes) => {
      const file = path.join(scratchFolder('open'), 'game.bxr');
      fs.writeFileSync(file, bytes);
      await (await page.$('#open-replay')).uploadFile(file);
      return page;
    }],
    ['dropped onto the page', async (page, bytes) => {
      await page.evaluate((data) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(data)], 'game.bxr', { type: 'application/x-brixfall-replay' }));
        const target = document.getElementById('screen');
        for (const type of ['dragenter', 'dragover', 'drop']) {
          target.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
        }
      }, Array.from(bytes));
      return page;
    }],
    ['put in the open page\'s address', async (page, bytes) => {
      await page.evaluate((hash) => { location.hash = hash; }, '#replay=' + bytes.toString('base64url'));
      return page;
    }],
    ['carried in a link', async (page, bytes, context) => {
      const other = await context.newPage();
      await other.goto(site.url + '#replay=' + bytes.toString('base64url'));
      await other.waitForFunction(() => Module.calledRun === true);
      return other;
    }],
  ];
  for (const [how, bring] of ways) {
    test(`a tape ${how} is watched to its last screen, a damaged one refused in one line; the player's files stay`,
      async () => {
        const context = await visitor();
        const page = await openGame(context, site.url);
        await waitForScreen(page, menu);
        assert.match(await importFile(page, otherTable), /The job is done/);  // files of the player's own
        const before = await storedRecords(page);
        assert.ok(before.some(([key]) => key.toUpperCase() === '/BRIXFALL/BRIXFALL.HOF'));

        const watching = await bring(page, tape, context);
        assert.equal(await waitForScreen(watching, watched.final, 20000), 0, 'the tape\'s last screen');
        await press(watching, ['Escape']);
        await watching.waitForSelector('#play-again:not([hidden])', { timeout: 5000 });

        const refusing = await bring(page, damagedTape, context);
        await refusing.waitForSelector('#output:not([hidden])', { timeout: 10000 });
        const lines = (await refusing.$eval('#output', (output) => output.textContent)).split('\n');
        assert.equal(lines.length, 1, lines.join(' / '));
        assert.match(lines[0], /damaged|cut short/);
        if (await refusing.$eval('#play-again', (button) => !button.hidden)) await refusing.click('#play-again');
        assert.equal(await waitForScreen(refusing, menu), 0, 'the game goes on');

        assert.deepEqual(await storedRecords(page), before, 'the player\'s stored files');
        await context.close();
      });
  }
});

describe('a gamepad', () => {
  test('moves the menu bar through the Gamepad API', async () => {
    const down = runHeadless({ script: '1 Down\n', shots: { 2: 'down' }, until: 3 }).pictures.down;
    const options = runHeadless({ script: '1 Enter\n', shots: { 2: 'options' }, until: 3 }).pictures.options;
    const context = await visitor();
    const page = await context.newPage();
    // A stand-in for the browser's pads: one in the standard layout, nothing pressed.
    await page.evaluateOnNewDocument(() => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
      window.fakePad = { id: 'test pad', index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
        buttons, timestamp: 0 };
      navigator.getGamepads = () => [window.fakePad, null, null, null];
    });
    await page.goto(site.url);
    await page.waitForFunction(() => Module.calledRun === true);
    await waitForScreen(page, menu);
    await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
    await page.evaluate(() => { window.fakePad.buttons[13] = { pressed: true, value: 1 }; });
    await pause(200);
    await page.evaluate(() => { window.fakePad.buttons[13] = { pressed: false, value: 0 }; });
    assert.equal(await waitForScreen(page, down, 3000), 0, 'the bar on Hall Of Fame');
    // Up on the stick, then the south button: New Game's options box.
    const pressPad = async (change) => {
      await page.evaluate(change);
      await pause(200);
      await page.evaluate(() => {
        window.fakePad.axes = [0, 0, 0, 0];
        for (const button of window.fakePad.buttons) Object.assign(button, { pressed: false, value: 0 });
      });
      await pause(200);
    };
    await pressPad(() => { window.fakePad.axes = [0, -1, 0, 0]; });
    await pressPad(() => { window.fakePad.buttons[0] = { pressed: true, value: 1 }; });
    assert.equal(await waitForScreen(page, options, 3000), 0, 'the options box');
    await context.close();
  });
});
