// Drawing the program's screen on the page's canvas (an OffscreenCanvas, or
// the canvas itself where the browser has none): the program sends the box
// that changed, so the browser redraws no more than that; after every layout
// it sends the whole picture. Used where the program's boxes arrive: the
// painter's worker (painter.js), or the page itself (page.js).
'use strict';

function brixfallScreen(surface, makeCanvas) {
  const context = surface.getContext('2d', { alpha: false });
  const native = makeCanvas(720, 400);  // the screen at its own size
  const nativeContext = native.getContext('2d', { alpha: false });

  // The canvas' own size, in device pixels.
  function resize(width, height) {
    if (surface.width !== width) surface.width = width;
    if (surface.height !== height) surface.height = height;
  }

  // `rgba` holds the box (x, y, boxWidth, boxHeight) of the width x height picture.
  function show(rgba, width, height, x, y, boxWidth, boxHeight) {
    const box = new ImageData(rgba, boxWidth, boxHeight);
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

  return { resize, show };
}
