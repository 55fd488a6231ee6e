// The painter: a worker of the page's that owns the screen's canvas while the
// program runs in a worker of its own. The program leaves each changed box in
// the memory it shares with the page and counts it in a word there
// (src/console/web/web_backend.cpp: PaintedBox); this worker waits for that
// word without holding its thread (Atomics.waitAsync), so a drawing shows at
// once and neither the program nor the page's main thread draws.
'use strict';

importScripts('screen.js');

// The fields of the program's PaintedBox, as words.
const field = {
  sequence: 0, taken: 1, canvasWidth: 2, canvasHeight: 3, width: 4, height: 5, x: 6, y: 7, boxWidth: 8,
  boxHeight: 9, pixels: 10,
};

self.onmessage = async ({ data }) => {
  const { canvas, memory, at } = data;
  const words = new Int32Array(memory, at, 11);
  const bytes = new Uint8Array(memory);
  const screen = brixfallScreen(canvas, (width, height) => new OffscreenCanvas(width, height));
  let seen = 0;
  for (;;) {
    const waited = Atomics.waitAsync(words, field.sequence, seen);
    if (waited.async) await waited.value;
    seen = Atomics.load(words, field.sequence);
    const box = Array.from(words);
    const start = box[field.pixels], length = box[field.boxWidth] * box[field.boxHeight] * 4;
    // A copy of the pixels (ImageData takes none of shared memory); the
    // program may go on with the next box once it is taken.
    const rgba = new Uint8ClampedArray(bytes.slice(start, start + length).buffer);
    Atomics.store(words, field.taken, seen);
    Atomics.notify(words, field.taken);
    screen.resize(box[field.canvasWidth], box[field.canvasHeight]);
    screen.show(rgba, box[field.width], box[field.height], box[field.x], box[field.y], box[field.boxWidth],
      box[field.boxHeight]);
  }
};
