// The site in Debian's headless Chromium: the page plays the game as the
// headless runner plays it, keeps its files in the browser's storage, and
// takes its keys and pads from the browser.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  differingPixels, hallOfFameFixture, launchBrowser, openGame, pause, removeProfiles, runHeadless,
  screenSize, serveSite, waitForScreen,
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

  test('a hall-of-fame entry made in a game survives a reload, and the page says nothing of lost storage',
    async () => {
      const game = '1 Enter\n2 Enter\n4 Space\n6 Esc\n8 Enter\n12 text Web\n13 Enter\n15 Enter\n';
      const first = runHeadless({ script: game, shots: {}, until: 17 });
      const table = runHeadless({ script: '1 Down\n1.5 Enter\n', shots: { 3: 'table' }, until: 4,
        folder: first.folder });
      const context = await visitor();
      const page = await openGame(context, site.url);
      await waitForScreen(page, menu);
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
      await pause(1500);
      await press(page, ['Enter']);
      await waitForScreen(page, menu);
      // Left without quitting: the page ends the run as a closed window does.
      await page.reload();
      await page.waitForFunction(() => Module.calledRun === true);
      await waitForScreen(page, menu);
      await press(page, ['ArrowDown', 'Enter']);
      assert.equal(await waitForScreen(page, table.pictures.table, 3000), 0, 'the hall of fame after the reload');
      assert.equal(await page.$eval('#storage-note', (note) => note.hidden), true);
      await context.close();
    });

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
  const otherTable = hallOfFameFixture('played.hof');
  const damaged = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'brixfall-damaged-')), 'BRIXFALL.HOF');
  const bytes = fs.readFileSync(otherTable);
  bytes[100] ^= 0x55;
  fs.writeFileSync(damaged, bytes);

  // The lines of the merge run for this file: "Play again" shows once that run
  // has ended, and may already show from the run before.
  async function importFile(page, file) {
    await page.evaluate(() => {
      window.mergesEnded = 0;
      const playAgain = document.getElementById('play-again');
      new MutationObserver(() => { if (!playAgain.hidden) window.mergesEnded += 1; })
        .observe(playAgain, { attributes: true, attributeFilter: ['hidden'] });
    });
    const input = await page.$('#import');
    await input.uploadFile(file);
    await page.waitForFunction(() => window.mergesEnded > 0, { timeout: 10000 });
    return page.$eval('#output', (output) => output.hidden ? '' : output.textContent);
  }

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
