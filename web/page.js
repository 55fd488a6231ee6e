// The page around Brixfall: the browser's side of the game's backend (the
// canvas, the sound, the pads, the storage, the waits) and the controls.
'use strict';

const gameFolder = '/brixfall';
const importFolder = '/import';
const deliveredFolder = '/delivered';
// The player's own files: never overwritten by the delivered ones.
const playersFiles = ['BRIXFALL.CFG', 'BRIXFALL.HOF'];

const brixfallPage = (() => {
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  // Drawn through an offscreen canvas, a change goes to the screen by itself:
  // the page around it is not laid out, painted and composited again.
  const surface = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;
  const context = surface.getContext('2d', { alpha: false });
  const native = document.createElement('canvas');  // the screen at its own size
  const nativeContext = native.getContext('2d', { alpha: false });
  native.width = 720;
  native.height = 400;

  // ---- waiting: the program sleeps here until its time or input ----------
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
    if (!wakeUp) return;
    clearTimeout(timer);
    const resolve = wakeUp;
    wakeUp = null;
    resolve();
  }

  // ---- the screen -------------------------------------------------------
  // The backend sends only the box that changed, so the browser redraws no
  // more of the page than that; after every layout it sends the whole picture.
  function show(rgba, width, height, [x, y, boxWidth, boxHeight]) {
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
    const box = new ImageData(pixels, boxWidth, boxHeight);
    if (surface.width === width && surface.height === height) {
      context.putImageData(box, x, y);
      return;
    }
    // Whole factors here, without smoothing; the page's own scaling of the
    // canvas does the last, smooth step.
    if (native.width !== width || native.height !== height) {
      native.width = width;
      native.height = height;
    }
    nativeContext.putImageData(box, x, y);
    const across = surface.width / width, down = surface.height / height;
    context.imageSmoothingEnabled = false;
    context.drawImage(native, x, y, boxWidth, boxHeight, x * across, y * down, boxWidth * across, boxHeight * down);
  }

  function area() {
    const box = stage.getBoundingClientRect();
    return [box.width, box.height, window.devicePixelRatio || 1];
  }

  function layout(canvasWidth, canvasHeight, shownWidth, shownHeight, smooth) {
    if (canvasWidth <= 0 || canvasHeight <= 0) return;
    surface.width = canvasWidth;
    surface.height = canvasHeight;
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
        waitingNote.hidden = Module._brixfallEndRunWhenFree() === 0;
      } else {
        Module._brixfallEndRun();
      }
    }
    wake();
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
  function pictureCanvas(rgba, width, height) {
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
    picture.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(pixels), width, height), 0, 0);
    return picture;
  }

  function screenshot() {
    if (!Module.calledRun) return null;  // the game has not started yet
    const size = Module._malloc(8);
    try {
      const rgba = Module._brixfallScreenPixels(size);
      const width = HEAP32[size >> 2], height = HEAP32[(size >> 2) + 1];
      return pictureCanvas(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height).toDataURL('image/png');
    } finally {
      Module._free(size);
    }
  }

  return {
    sleep, wake, show, area, layout, scaling, toggleFullScreen, unlockAudio, audioState, tone, readPads,
    takeRequest, ask, watch, say, runStarted, runEnded, complained, screenshot,
    requestedTape: () => tapePath,
    get running() { return running; },
  };
})();

// The page's script may ask for the screen: brixfall.screenshot() gives a PNG
// data URL at the screen's own size (720x400, 640x480 or 320x200).
const brixfall = { screenshot: () => brixfallPage.screenshot() };

// ---- the keyboard -------------------------------------------------------
function callWithText(text, call) {
  const bytes = new TextEncoder().encode(text);
  const pointer = Module._malloc(bytes.length + 1);
  HEAPU8.set(bytes, pointer);
  HEAPU8[pointer + bytes.length] = 0;
  try {
    return call(pointer);
  } finally {
    Module._free(pointer);
  }
}

window.addEventListener('keydown', (event) => {
  brixfallPage.unlockAudio();
  if (!Module.calledRun || event.isComposing) return;
  const answer = callWithText(event.key, (key) =>
    Module._brixfallKey(key, event.ctrlKey ? 1 : 0, event.altKey ? 1 : 0, event.metaKey ? 1 : 0));
  if (answer & 1) event.preventDefault();
  if (answer & 2) brixfallPage.toggleFullScreen();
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
button('screenshot', () => downloadFile('brixfall.png', brixfall.screenshot()));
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
    brixfallStorage.onStored = () => brixfallReplays.refresh();  // a game kept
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
    document.getElementById('loading').hidden = true;
  },
  print: (text) => console.log(text),
  printErr: (text) => brixfallPage.complained(text),
};
