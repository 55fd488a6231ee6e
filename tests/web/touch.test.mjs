// The page on a phone in Debian's headless Chromium with DevTools' touch
// emulation: the on-screen pad plays a whole session as a gamepad plays it in
// the runner, and the page fits the screen without scrolling or zooming.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  Fingers, differingPixels, launchBrowser, openGame, openPhone, pause, pointOf, removeProfiles, runHeadless,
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

const phones = [{ width: 390, height: 844 }, { width: 844, height: 390 }];
const tablets = [{ width: 768, height: 1024, scale: 2 }, { width: 1024, height: 768, scale: 2 }];
const named = ({ width, height }) => `${width}x${height}`;

const menu = runHeadless({ script: '', shots: { 2: 'menu' }, until: 3 }).pictures.menu;
const bits = { up: 1, down: 2, left: 4, right: 8, south: 16, east: 32, start: 256, back: 512 };
const held = (page) => page.evaluate(() => brixfallTouch.held);
const waitHeld = (page, value) => page.waitForFunction((v) => brixfallTouch.held === v, { timeout: 5000 }, value);

describe('the on-screen pad', () => {
  test('the D-pad holds the direction of the finger\'s angle, none in its middle, as the finger slides', async () => {
    const context = await browser.createBrowserContext();
    const page = await openPhone(context, site.url, phones[0]);
    const fingers = new Fingers(page);
    // One finger slides round the D-pad, from the right clockwise, then into the dead zone.
    const sectors = [
      [0, bits.right], [45, bits.right | bits.down], [90, bits.down], [135, bits.down | bits.left],
      [180, bits.left], [225, bits.left | bits.up], [270, bits.up], [315, bits.up | bits.right],
      [350, bits.right], [22, bits.right], [24, bits.right | bits.down],
    ];
    await fingers.down(1, await pointOf(page, '#touch-dpad', 0));
    for (const [degrees, expected] of sectors) {
      await fingers.move(1, await pointOf(page, '#touch-dpad', degrees));
      await waitHeld(page, expected).catch(() => {});
      assert.equal(await held(page), expected, `${degrees} degrees`);
    }
    await fingers.move(1, await pointOf(page, '#touch-dpad', 90, 0.1));
    await waitHeld(page, 0).catch(() => {});
    assert.equal(await held(page), 0, 'the dead zone');
    // Beyond the D-pad's edge the finger still steers it.
    await fingers.move(1, await pointOf(page, '#touch-dpad', 180, 1.6));
    await waitHeld(page, bits.left).catch(() => {});
    assert.equal(await held(page), bits.left, 'slid past the edge');
    // A second finger presses a button while the direction is held; each lets go alone.
    await fingers.down(2, await pointOf(page, '[data-pad="south"]'));
    await waitHeld(page, bits.left | bits.south).catch(() => {});
    assert.equal(await held(page), bits.left | bits.south, 'left and south together');
    await fingers.up(1);
    await waitHeld(page, bits.south).catch(() => {});
    assert.equal(await held(page), bits.south, 'south alone');
    await fingers.up(2);
    await waitHeld(page, 0).catch(() => {});
    assert.equal(await held(page), 0, 'nothing held');
    for (const name of ['east', 'start', 'back']) {
      await fingers.down(3, await pointOf(page, `[data-pad="${name}"]`));
      await waitHeld(page, bits[name]).catch(() => {});
      assert.equal(await held(page), bits[name], name);
      await fingers.up(3);
    }
    assert.deepEqual(page.errors, []);
    await context.close();
  });

  // The same session by pad in the runner: its screens at the moments the page waits for.
  const script = [
    '1 pad a', '2 pad up', '2.5 pad up', '3 pad up', '3.5 pad a',  // Sound off in the options box
    '5 pad down', '5.5 pad down', '6 pad down', '6.5 pad a',       // Start Game
    '8 pad left', '8.5 pad right', '9 pad up', '9.5 pad left down', '9.7 pad a', '9.9 pad left up',
    '10.5 pad start', '11.5 pad a',                                // paused, and on again
    '12 pad back down', '13.5 pad back up',                        // held a second: the game ends
    '15 pad a',                                                    // the game-over box
    '21 pad up', '21.5 pad a', '22 pad start',                     // the name "A"
    '23 pad down', '23.5 pad a',                                   // the hall of fame
    '25 pad a',                                                    // the menu
  ].join('\n') + '\n';
  const shots = { 4.5: 'options', 7.5: 'game', 11: 'paused', 14.5: 'over', 20: 'name', 24.5: 'table' };
  const runner = runHeadless({ script, shots, until: 26 }).pictures;
  // The boxes of the game's screens that do not depend on the falling pieces.
  const pauseBox = [257, 192, 374, 238];
  const gameOverBox = [177, 146, 446, 222];
  const statusPanel = [16, 32, 135, 63];

  for (const viewport of phones) {
    test(`a whole session by touch alone at ${named(viewport)} shows the runner's screens for the same pad session`,
      async () => {
        const context = await browser.createBrowserContext();
        const page = await openPhone(context, site.url, viewport);
        const fingers = new Fingers(page);
        const tap = async (name) => fingers.tap(await pointOf(page, `[data-pad="${name}"]`));
        const steer = async (degrees) => fingers.tap(await pointOf(page, '#touch-dpad', degrees));
        const [right, down, left, up] = [0, 90, 180, 270];
        const shot = () => page.evaluate(() => brixfall.screenshot());
        const expectScreen = async (expected, what, timeoutMs = 5000, region = null) => {
          const differing = await waitForScreen(page, expected, timeoutMs, region);
          if (differing !== 0 && process.env.BRIXFALL_TEST_DUMP) {
            const dump = (name, url) => fs.writeFileSync(path.join(process.env.BRIXFALL_TEST_DUMP, name),
              Buffer.from(url.split(',')[1], 'base64'));
            dump(`${named(viewport)}-${what}-shown.png`, await shot());
            dump(`${named(viewport)}-${what}-expected.png`, expected);
          }
          assert.equal(differing, 0, what);
        };
        // A piece falls once the next one shows in the preview box.
        const pieceFalling = () => page.waitForFunction(async () => {
          const image = new Image();
          image.src = await brixfall.screenshot();
          await image.decode();
          const canvas = Object.assign(document.createElement('canvas'), { width: 640, height: 480 });
          const context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          const { data } = context.getImageData(452, 42, 116, 94);
          return data.some((value, i) => i % 4 !== 3 && value > 0);
        }, { timeout: 5000, polling: 100 });

        await expectScreen(menu, 'the main menu', 10000);
        await tap('south');
        for (let i = 0; i < 3; ++i) await steer(up);
        await tap('south');
        await expectScreen(runner.options, 'the options box with the sound off');
        for (let i = 0; i < 3; ++i) await steer(down);
        await tap('south');
        await page.waitForFunction(async () => (await brixfall.screenshot())?.length > 0, { timeout: 5000 });
        await expectScreen(runner.game, 'a game\'s status panel', 5000, statusPanel);
        assert.deepEqual(await screenSize(page), [640, 480]);

        // Moves and a turn, then a drop while left is held by another finger.
        await pieceFalling();
        const before = await shot();
        for (const degrees of [left, right, up]) await steer(degrees);
        await fingers.down(1, await pointOf(page, '#touch-dpad', left));
        await tap('south');
        await fingers.up(1);
        assert.notEqual(await differingPixels(page, before, await shot()), 0, 'the well changed');

        // The drop scores when the piece lands; the game forgets what was
        // pressed while the next piece comes in, so Start waits for it to fall.
        await expectScreen(runner.paused, 'the score of the drop', 5000, statusPanel);
        for (let tries = 0; tries < 3; ++tries) {
          await pieceFalling();
          await tap('start');
          if (await waitForScreen(page, runner.paused, 1500, pauseBox) === 0) break;
        }
        await expectScreen(runner.paused, 'the pause box', 1000, pauseBox);
        await tap('south');
        const goesOnBy = Date.now() + 5000;
        while (Date.now() < goesOnBy && await differingPixels(page, await shot(), runner.paused, pauseBox) === 0) {
          await pause(100);
        }
        assert.notEqual(await differingPixels(page, await shot(), runner.paused, pauseBox), 0, 'the game goes on');

        // Back held a second ends the game.
        await fingers.down(1, await pointOf(page, '[data-pad="back"]'));
        await expectScreen(runner.over, 'the game-over box', 5000, gameOverBox);
        await fingers.up(1);
        // As in the runner's session, A comes a while after Back is let go: the
        // box takes no key before its tones have played. Under load a tap may
        // still come too soon; it is given again while the box stays.
        await pause(1500);
        for (let tries = 0; tries < 3; ++tries) {
          await tap('south');
          await pause(1500);
          if (await differingPixels(page, await shot(), runner.over, gameOverBox) !== 0) break;
        }
        await expectScreen(runner.name, 'name entry in the hall of fame', 10000);
        await steer(up);
        await tap('south');
        await tap('start');
        await expectScreen(menu, 'the main menu after the name', 5000);
        await steer(down);
        await tap('south');
        await expectScreen(runner.table, 'the hall of fame with the entry', 5000);
        await tap('south');
        await expectScreen(menu, 'the main menu again', 5000);
        // Quit: the run ends (the runner shows no screen after its last moment).
        await tap('east');
        await page.waitForSelector('#play-again:not([hidden])', { timeout: 10000 });
        assert.notEqual(await differingPixels(page, await shot(), menu), 0, 'the farewell, not the menu');
        await fingers.tap(await pointOf(page, '#play-again'));
        await expectScreen(menu, 'Play again: the main menu', 5000);
        assert.deepEqual(page.errors, []);
        await context.close();
      });
  }
});

describe('the page on a phone or a tablet', () => {
  for (const viewport of [...phones, ...tablets]) {
    test(`at ${named(viewport)} the picture and every control are on the screen, apart, and nothing scrolls`,
      async () => {
        const context = await browser.createBrowserContext();
        const page = await openPhone(context, site.url, viewport);
        await waitForScreen(page, menu);
        // As it comes, then laid out for a left hand (the pad's own button).
        for (const leftHanded of [false, true]) {
          if (leftHanded) await page.$eval('#left-handed', (b) => b.dispatchEvent(new PointerEvent('pointerup')));
          const boxes = await page.evaluate(() => {
            const box = (element) => {
              const { left, top, right, bottom } = element.getBoundingClientRect();
              return { left, top, right, bottom };
            };
            const controls = [...document.querySelectorAll('#controls > button:not([hidden]), #controls > label')];
            return {
              screen: box(document.getElementById('screen')),
              stage: box(document.getElementById('stage')),
              pad: [...document.querySelectorAll('#touch-dpad, #touch [data-pad], #left-handed')].map(box),
              buttons: controls.map(box),
              scroll: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight],
              view: [innerWidth, innerHeight],
            };
          });
          const inside = (b) => b.left >= 0 && b.top >= 0 && b.right <= viewport.width + 0.5 &&
            b.bottom <= viewport.height + 0.5;
          const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
          assert.deepEqual(boxes.view, [viewport.width, viewport.height], 'the page is not zoomed out');
          assert.deepEqual(boxes.scroll, boxes.view, 'nothing to scroll');
          for (const b of [boxes.screen, ...boxes.pad, ...boxes.buttons]) assert.ok(inside(b), JSON.stringify(b));
          for (const b of [...boxes.pad, ...boxes.buttons]) {
            assert.ok(apart(b, boxes.stage), `${JSON.stringify(b)} off the picture`);
          }
          for (const b of boxes.buttons) for (const p of boxes.pad) assert.ok(apart(b, p), 'page buttons off the pad');
          // The picture fills its area by the display rules: 4:3, touching two of its sides.
          const width = boxes.screen.right - boxes.screen.left, height = boxes.screen.bottom - boxes.screen.top;
          const stageWidth = boxes.stage.right - boxes.stage.left, stageHeight = boxes.stage.bottom - boxes.stage.top;
          assert.ok(Math.abs(width / height - 4 / 3) < 0.01, `${width}x${height} at 4:3`);
          assert.ok(Math.abs(width - stageWidth) < 1 || Math.abs(height - stageHeight) < 1, 'as large as it can be');
          if (phones.includes(viewport)) {
            if (viewport.width < viewport.height) assert.ok(width >= viewport.width - 1, 'the whole width in portrait');
            else assert.ok(height >= viewport.height - 1, 'the whole height in landscape');
          }
          if (leftHanded) {
            assert.ok(boxes.pad[0].left > boxes.pad.at(-1).right, 'the D-pad right of A and B');
          }
        }
        await context.close();
      });
  }

  test('a pinch, a double tap, a long press or a pull do not zoom, select, open a menu or scroll', async () => {
    const context = await browser.createBrowserContext();
    const page = await openPhone(context, site.url, phones[0]);
    await waitForScreen(page, menu);
    const client = await page.createCDPSession();
    const [x, y] = await pointOf(page, '#screen');
    await client.send('Input.synthesizePinchGesture', { x, y, scaleFactor: 2, gestureSourceType: 'touch' });
    const fingers = new Fingers(page);
    await fingers.tap([x, y]);
    await fingers.tap([x, y]);
    await client.send('Input.synthesizeScrollGesture', { x, y: 200, yDistance: 400, gestureSourceType: 'touch' });
    const state = await page.evaluate(() => {
      const menuOpened = (element) => !element.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
      const style = getComputedStyle(document.body);
      return {
        scale: visualViewport.scale, scrollY, selection: String(getSelection()),
        userSelect: style.userSelect, overscroll: getComputedStyle(document.documentElement).overscrollBehaviorY,
        menus: ['#screen', '#touch-dpad', '[data-pad="south"]'].map((s) => menuOpened(document.querySelector(s))),
      };
    });
    assert.deepEqual(state, { scale: 1, scrollY: 0, selection: '', userSelect: 'none', overscroll: 'none',
      menus: [true, true, true] });
    await context.close();
  });

  test('without touch the pad is absent; the player can switch it on, and the page remembers', async () => {
    const context = await browser.createBrowserContext();
    const page = await openGame(context, site.url);
    const shown = () => page.evaluate(() => [document.getElementById('touch').hidden,
      getComputedStyle(document.getElementById('touch')).display, document.documentElement.classList.contains('touch')]);
    assert.deepEqual(await shown(), [true, 'none', false]);
    await page.click('#touch-toggle');
    assert.deepEqual((await shown())[0], false);
    await page.reload();
    await page.waitForFunction(() => Module.calledRun === true);
    assert.deepEqual((await shown())[0], false, 'switched on after a reload');
    await page.click('#touch-toggle');
    assert.deepEqual(await shown(), [true, 'none', false]);
    await page.reload();
    await page.waitForFunction(() => Module.calledRun === true);
    assert.deepEqual(await shown(), [true, 'none', false], 'switched off after a reload');
    await context.close();
  });
});
