// The page around Brixfall: the browser's side of the game's backend (the
// canvas' place, the sound, the pads, the storage, the waits) and the
// controls. Where the page is isolated from other sites the program runs in
// a Web Worker of its own and draws on the canvas there; elsewhere it runs
// here, on the page's main thread.
'use strict';

const gameFolder = '/brixfall';
const importFolder = '/import';
const deliveredFolder = '/delivered';
// The player's own files: never overwritten by the delivered ones.
const playersFiles = ['BRIXFALL.CFG', 'BRIXFALL.HOF'];
// A page isolated from other sites may share memory with a worker, hand the
// canvas to another and let that one wait on the shared memory without
// blocking: the program then runs in a worker of its own (brixfall.js).
// Elsewhere it runs on this thread (brixfall-single.js).
const programInWorker = window.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function' &&
  typeof HTMLCanvasElement.prototype.transferControlToOffscreen === 'function' &&
  typeof Atomics.waitAsync === 'function';

const brixfallPage = (() => {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');

  // ---- waiting: the program sleeps until its time or input ---------------
  // In its worker it waits on a word of the shared memory, which wake() sets;
  // here it waits for the promise sleep() gives.
  let wakeSignal = -1;  // an index of HEAP32, once the program runs in its worker
  let wakeUp = null;
  let timer = 0;
  const yielder = new MessageChannel();  // a wait of zero, not clamped like setTimeout
  yielder.port1.onmessage = () => wake();

  function sleep(milliseconds) {
    return new Promise((resolve) => {
      wakeUp = resolve;
      if (milliseconds === 0) yielder.port2.postMessage(0);
      // Timers take whole milliseconds: rounded down, the page would wake
      // before its moment and sleep again.
      else if (milliseconds > 0) timer = setTimeout(wake, Math.ceil(milliseconds));
    });
  }

  function wake() {
    if (programInWorker) {
      if (!Module.calledRun) return;
      if (wakeSignal < 0) wakeSignal = Module._brixfallWakeSignal() >> 2;
      Atomics.store(HEAP32, wakeSignal, 1);
      Atomics.notify(HEAP32, wakeSignal);
      return;
    }
    if (!wakeUp) return;
    clearTimeout(timer);
    const resolve = wakeUp;
    wakeUp = null;
    resolve();
  }

  // A promise of the page's that the program's worker waits for: its number
  // goes to the word at `pointer`.
  function answer(pointer, code) {
    Atomics.store(HEAP32, pointer >> 2, code);
    Atomics.notify(HEAP32, pointer >> 2);
  }

  // ---- the screen ---------------------------------------------------------
  // The program in its worker hands its boxes to the painter's worker, which
  // owns the canvas; the program on this thread has them drawn here. The
  // canvas' place on the page is the page's.
  let screen = null;
  function canvasSize(width, height) {
    screen ??= brixfallScreen(canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas,
      (w, h) => Object.assign(document.createElement('canvas'), { width: w, height: h }));
    screen.resize(width, height);
  }

  function show(rgba, width, height, x, y, boxWidth, boxHeight) {
    screen?.show(rgba, width, height, x, y, boxWidth, boxHeight);
  }

  // Started before the program, so it is there for the first box.
  const painter = programInWorker ? new Worker('painter.js') : null;
  function startPainter() {
    if (!painter) return;
    const surface = canvas.transferControlToOffscreen();
    painter.postMessage({ canvas: surface, memory: HEAPU8.buffer, at: Module._brixfallPaintedBox() }, [surface]);
  }

  function area() {
    const box = stage.getBoundingClientRect();
    return [box.width, box.height, window.devicePixelRatio || 1];
  }

  function layout(shownWidth, shownHeight, smooth) {
    canvas.style.width = shownWidth + 'px';
    canvas.style.height = shownHeight + 'px';
    canvas.style.imageRendering = smooth ? 'auto' : 'pixelated';
  }

  // ?scale=sharp (the default), whole (whole factors only) or fill (the
  // whole area, not 4:3).
  const scalings = ['sharp', 'whole', 'fill'];
  const chosenScaling = Math.max(0, scalings.indexOf(
    (new URLSearchParams(location.search).get('scale') || '').toLowerCase()));
  function scaling() {
    return chosenScaling;
  }

  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  function relayout() {
    if (Module.calledRun) Module._brixfallRelayout();
  }
  new ResizeObserver(relayout).observe(stage);
  document.addEventListener('fullscreenchange', relayout);

  // ---- sound: a square wave per tone on the audio clock -------------------
  const peak = 0.18;     // of full scale
  const ramp = 0.0015;   // fades in and out, so a tone never clicks
  const restAfter = 2;   // seconds of silence before the audio clock is stopped
  let audio = null;
  let resuming = false;
  let lastTone = null;
  let restTimer = 0;

  // Browsers let a page sound only after a key or a click.
  function unlockAudio() {
    if (!audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      audio = new Context();
      audio.onstatechange = () => {
        if (Module.calledRun) Module._brixfallAudioChanged();
      };
    }
    if (audio.state !== 'running') startAudio();
    restLater(0);
  }

  // A silent audio clock still wakes the machine: stop it a while after the last tone.
  function restLater(lastEnd) {
    clearTimeout(restTimer);
    restTimer = setTimeout(() => {
      if (audio.state === 'running') audio.suspend();
    }, (Math.max(0, lastEnd - audio.currentTime) + restAfter) * 1000);
  }

  function startAudio() {
    if (resuming) return;
    resuming = true;
    audio.resume().then(() => { resuming = false; wake(); }, () => { resuming = false; });
  }

  // Resting after a silence, the audio clock starts again only for a tone.
  function audioState(forTone) {
    if (!audio || audio.state === 'closed') return { code: 0, time: 0 };
    if (audio.state === 'running') return { code: 1, time: audio.currentTime };
    if (forTone) startAudio();
    return { code: 2, time: 0 };
  }

  function tone(start, seconds, frequency, joined, previousEnd) {
    if (!audio) return;
    if (lastTone && (joined || previousEnd >= 0)) {
      // The tone before runs on at full level into this one.
      const before = lastTone;
      before.gain.gain.cancelScheduledValues(before.fadeStart);
      before.gain.gain.setValueAtTime(peak, before.fadeStart);
      if (previousEnd >= 0) {
        before.end = previousEnd;
        before.oscillator.stop(previousEnd);
      }
    }
    const audible = frequency > 0 && frequency < audio.sampleRate / 2;
    const end = start + seconds;
    if (audible) {
      const oscillator = audio.createOscillator();
      const gain = audio.createGain();
      oscillator.type = 'square';
      oscillator.frequency.value = frequency;
      const rampIn = joined ? 0 : Math.min(ramp, seconds / 2);
      if (joined) {
        gain.gain.setValueAtTime(peak, start);
      } else {
        gain.gain.setValueAtTime(0, start);
        gain.gain.linearRampToValueAtTime(peak, start + rampIn);
      }
      const fadeStart = Math.max(start + rampIn, end - ramp);
      gain.gain.setValueAtTime(peak, fadeStart);
      gain.gain.linearRampToValueAtTime(0, end);
      oscillator.connect(gain).connect(audio.destination);
      oscillator.onended = () => { oscillator.disconnect(); gain.disconnect(); };
      oscillator.start(start);
      oscillator.stop(end);
      lastTone = { oscillator, gain, start, end, fadeStart };
    } else {
      lastTone = null;
    }
    restLater(end);
  }

  // ---- pads: the standard layout of the Gamepad API -----------------------
  // Bits in the order of the console's PadButton.
  const padButtons = [  // [bit, button index]
    [1 << 0, 12], [1 << 1, 13], [1 << 2, 14], [1 << 3, 15],  // up, down, left, right
    [1 << 4, 0], [1 << 5, 1], [1 << 6, 2], [1 << 7, 3],      // south, east, west, north
    [1 << 8, 9], [1 << 9, 8],                                // start, back
    [1 << 10, 4], [1 << 11, 5],                              // the shoulders
  ];

  function connectedPads() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    return Array.from(pads).filter((pad) => pad && pad.connected);
  }

  function readPads() {
    return connectedPads().map((pad) => {
      let buttons = 0;
      for (const [bit, index] of padButtons) {
        const button = pad.buttons[index];
        if (button && (button.pressed || button.value > 0.5)) buttons |= bit;
      }
      return { index: pad.index, buttons, x: pad.axes[0] || 0, y: pad.axes[1] || 0 };
    });
  }

  function padsChanged() {
    if (Module.calledRun) Module._brixfallPadsConnected(connectedPads().length > 0 ? 1 : 0);
    wake();
  }
  // The browser announces a pad that was already there at its first press.
  window.addEventListener('gamepadconnected', padsChanged);
  window.addEventListener('gamepaddisconnected', padsChanged);

  // ---- runs, and what the player asks for between them -------------------
  const playAgain = document.getElementById('play-again');
  const output = document.getElementById('output');
  const waitingNote = document.getElementById('waiting-note');
  let request = 0;  // 1: play again, 2: merge the imported file, 3: watch a tape
  let tapePath = '';
  let running = true;
  let watching = false;
  let complaints = [];  // what the run printed on its standard error

  function takeRequest() {
    const asked = request;
    request = 0;
    return asked;
  }

  // An import or a replay ends the run once no game's result is on its way;
  // until then the page says it waits.
  const waitingFor = {
    2: 'The hall of fame is imported once the game in play is over.',
    3: 'The replay starts once the game in play is over.',
  };
  function ask(what) {
    request = what;
    if (running && Module.calledRun) {
      if (waitingFor[what]) {
        waitingNote.textContent = waitingFor[what];
        Module._brixfallEndRunWhenFree();  // endWaits() hears whether it waits
      } else {
        Module._brixfallEndRun();
      }
    }
    wake();
  }

  function endWaits(waits) {
    waitingNote.hidden = !waits;
  }

  function watch(path) {
    tapePath = path;
    ask(3);
  }

  function say(line) {
    output.textContent = line;
    output.hidden = false;
  }

  function runStarted(merging, watchingTape) {
    running = true;
    watching = watchingTape;
    complaints = [];
    playAgain.hidden = true;
    waitingNote.hidden = true;
    if (!merging) output.hidden = true;
  }

  function complained(text) {
    console.warn(text);
    complaints.push(text);
  }

  function runEnded(lines) {
    running = false;
    waitingNote.hidden = true;
    if (watching && complaints.length) say(complaints.join('\n'));
    watching = false;
    brixfallReplays.refresh();
    removeImported();
    if (lines) {
      output.textContent = lines.replace(/\s+$/, '');
      output.hidden = false;
    }
    playAgain.hidden = false;
  }

  function removeImported() {
    try { FS.unlink(importFolder + '/BRIXFALL.HOF'); } catch (e) { /* none there */ }
  }

  // ---- pictures of the screen ----------------------------------------------
  // The program renders the screen at its own size and hands it over.
  let screenshotsAsked = [];

  function screenshot() {
    if (!Module.calledRun) return Promise.resolve(null);  // the game has not started yet
    return new Promise((resolve) => {
      screenshotsAsked.push(resolve);
      if (screenshotsAsked.length === 1) Module._brixfallTakeScreenshot();
    });
  }

  function screenshotTaken(rgba, width, height) {
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    picture.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), width, height), 0, 0);
    const url = picture.toDataURL('image/png');
    const asked = screenshotsAsked;
    screenshotsAsked = [];
    for (const resolve of asked) resolve(url);
  }

  return {
    sleep, wake, answer, canvasSize, show, startPainter, area, layout, scaling, toggleFullScreen, unlockAudio, audioState, tone, readPads,
    takeRequest, ask, endWaits, watch, say, runStarted, runEnded, complained, screenshot, screenshotTaken,
    requestedTape: () => tapePath,
    get running() { return running; },
  };
})();

// The page's script may ask for the screen: brixfall.screenshot() gives a
// promise of a PNG data URL at the screen's own size (720x400, 640x480 or
// 320x200), or of null before the game has started.
const brixfall = { screenshot: () => brixfallPage.screenshot() };

// ---- the keyboard -------------------------------------------------------
// Calls `call` with the texts as C strings on the program's heap.
function callWithText(text, call, ...more) {
  const pointers = [text, ...more].map((one) => {
    const bytes = new TextEncoder().encode(one);
    const pointer = Module._malloc(bytes.length + 1);
    HEAPU8.set(bytes, pointer);
    HEAPU8[pointer + bytes.length] = 0;
    return pointer;
  });
  try {
    return call(...pointers);
  } finally {
    for (const pointer of pointers) Module._free(pointer);
  }
}

// The Controls panel's own fields take their keys (the numbers of the key repeat).
const inPanelField = (event) => event.target instanceof Element &&
  event.target.matches('#player-controls input, #player-controls select');

window.addEventListener('keydown', (event) => {
  brixfallPage.unlockAudio();
  if (!Module.calledRun || event.isComposing || inPanelField(event)) return;
  const answer = callWithText(event.key, (key, code) =>
    Module._brixfallKey(key, code, event.ctrlKey ? 1 : 0, event.altKey ? 1 : 0, event.metaKey ? 1 : 0,
      event.repeat ? 1 : 0), event.code);
  if (answer & 1) event.preventDefault();
  if (answer & 2) brixfallPage.toggleFullScreen();
  brixfallPage.wake();
});
// A held key repeats by the game's own rule (when the player set one) until it is let go.
window.addEventListener('keyup', (event) => {
  if (!Module.calledRun) return;
  callWithText(event.code, (code) => Module._brixfallKeyUp(code));
  brixfallPage.wake();
});
window.addEventListener('blur', () => {
  if (!Module.calledRun) return;
  callWithText('', (code) => Module._brixfallKeyUp(code));
  brixfallPage.wake();
});
window.addEventListener('pointerdown', () => brixfallPage.unlockAudio());

// Leaving the page ends the run as closing the window does: what changed is saved.
window.addEventListener('pagehide', () => {
  if (brixfallPage.running && Module.calledRun) {
    Module._brixfallEndRun();
    brixfallPage.wake();
  }
});

// ---- the controls -------------------------------------------------------
function downloadFile(name, url) {
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
}

function button(id, action) {
  const element = document.getElementById(id);
  element.addEventListener('click', () => {
    element.blur();  // keys go to the game, not to the button
    action();
  });
}

button('play-again', () => brixfallPage.ask(1));
button('full-screen', () => brixfallPage.toggleFullScreen());
button('screenshot', async () => {
  const picture = await brixfall.screenshot();
  if (picture) downloadFile('brixfall.png', picture);
});
button('download', () => {
  const name = FS.readdir(gameFolder).find((entry) => entry.toUpperCase() === 'BRIXFALL.HOF');
  if (!name) return;
  const bytes = FS.readFile(gameFolder + '/' + name);
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  downloadFile('BRIXFALL.HOF', url);
  setTimeout(() => URL.revokeObjectURL(url), 10000);
});

document.getElementById('import').addEventListener('change', async (event) => {
  const input = event.target;
  const file = input.files && input.files[0];
  input.value = '';
  input.blur();
  if (!file || !Module.calledRun) return;
  const bytes = new Uint8Array(await file.arrayBuffer());
  try { FS.mkdir(importFolder); } catch (e) { /* already there */ }
  FS.writeFile(importFolder + '/BRIXFALL.HOF', bytes);
  brixfallPage.ask(2);
});

// ---- start-up: the game folder in the browser's storage -------------------
function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// The delivered files go into the game folder; the player's settings and
// hall of fame, once there, stay as the player left them.
function placeDeliveredFiles() {
  const present = FS.readdir(gameFolder);
  for (const name of FS.readdir(deliveredFolder)) {
    if (name === '.' || name === '..') continue;
    const existing = present.find((entry) => entry.toUpperCase() === name.toUpperCase());
    if (existing && playersFiles.includes(name.toUpperCase())) continue;
    const bytes = FS.readFile(deliveredFolder + '/' + name);
    if (existing && sameBytes(FS.readFile(gameFolder + '/' + existing), bytes)) continue;
    FS.writeFile(gameFolder + '/' + (existing || name), bytes);
  }
}

function noStorage() {
  document.getElementById('storage-note').hidden = false;
}

var Module = {
  preRun: [() => {
    FS.mkdir(gameFolder);
    brixfallStorage.whenStored(() => brixfallReplays.refresh());  // a game kept
    const ready = () => {
      placeDeliveredFiles();
      FS.chdir(gameFolder);
      // A tape in the address is the first run.
      const asked = brixfallReplays.fromAddress();
      if (asked?.path) brixfallPage.watch(asked.path);
      else if (asked) brixfallPage.say(asked.refused);
    };
    // Without IndexedDB (some private windows) the game runs from memory.
    let hasStorage = false;
    try { hasStorage = !!window.indexedDB; } catch (e) { /* refused */ }
    if (!hasStorage) {
      noStorage();
      ready();
      return;
    }
    FS.mount(FS.filesystems.IDBFS, {}, gameFolder);
    // Storage that fails later (full, or taken away) fails the save as a
    // read-only disk does; the page says so as well.
    brixfallStorage.onFailure = noStorage;
    Module.addRunDependency('storage');
    brixfallStorage.open(gameFolder).then((opened) => {
      if (!opened) noStorage();
      ready();
      Module.removeRunDependency('storage');
    });
  }],
  // Pads are looked for only once the browser announces one: asking for them
  // sets the browser polling its devices hundreds of times a second.
  onRuntimeInitialized: () => {
    brixfallPage.startPainter();
    brixfallControls.start();
    document.getElementById('loading').hidden = true;
  },
  print: (text) => console.log(text),
  printErr: (text) => brixfallPage.complained(text),
};

// The program itself, in the build that suits the page, once the page's
// other scripts have run.
document.addEventListener('DOMContentLoaded', () => {
  const program = document.createElement('script');
  program.src = programInWorker ? 'brixfall.js' : 'brixfall-single.js';
  program.async = true;
  document.body.appendChild(program);
});
