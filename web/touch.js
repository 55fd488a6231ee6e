// The on-screen pad for a finger: a D-pad read from the finger's angle, the
// south and east buttons, Start and Back. The game sees it as one more
// gamepad, so it repeats a held direction and ends a game on a held Back as a
// pad does. Shown on a touch device, hidden on a desktop; the player can
// switch it, and the choice is remembered.
'use strict';

const brixfallTouch = (() => {
  const root = document.documentElement;
  const panel = document.getElementById('touch');
  const dpad = document.getElementById('touch-dpad');
  const knob = document.getElementById('touch-knob');
  const toggle = document.getElementById('touch-toggle');
  const storageKey = 'brixfall-touch-controls';

  // Bits in the order of the console's PadButton, as page.js reports pads.
  const bits = { up: 1 << 0, down: 1 << 1, left: 1 << 2, right: 1 << 3, south: 1 << 4, east: 1 << 5,
    start: 1 << 8, back: 1 << 9 };
  // The eight sectors of the D-pad from the right, clockwise (the page's y
  // grows downwards); a diagonal holds both its directions.
  const sectors = [bits.right, bits.right | bits.down, bits.down, bits.down | bits.left, bits.left,
    bits.left | bits.up, bits.up, bits.up | bits.right];
  const deadZone = 0.22;  // of the D-pad's radius, where no direction is held

  let shown = false;
  // As the game last heard it; -1: no touch pad. The game hears of the pad at
  // its first press, once the program runs.
  let sent = -1;
  const dpadFingers = new Map();  // pointer id: the direction bits it holds
  const buttonFingers = new Map();  // pointer id: the button bit it holds

  // ---- whether the controls show -----------------------------------------
  function hasTouch() {
    return navigator.maxTouchPoints > 0 || (window.matchMedia && matchMedia('(pointer: coarse)').matches);
  }

  function remembered() {
    try {
      const value = localStorage.getItem(storageKey);
      return value === 'on' ? true : value === 'off' ? false : null;
    } catch (e) {
      return null;  // no storage: the device decides
    }
  }

  function remember(on) {
    try { localStorage.setItem(storageKey, on ? 'on' : 'off'); } catch (e) { /* not kept */ }
  }

  function show(on) {
    shown = on;
    root.classList.toggle('touch', on);
    panel.hidden = !on;
    toggle.setAttribute('aria-pressed', on ? 'true' : 'false');
    if (!on) {
      dpadFingers.clear();
      buttonFingers.clear();
    }
    send();
  }

  // ---- what the fingers hold ---------------------------------------------
  function held() {
    let buttons = 0;
    for (const value of dpadFingers.values()) buttons |= value;
    for (const value of buttonFingers.values()) buttons |= value;
    return buttons;
  }

  function send() {
    const buttons = shown ? held() : -1;
    drawKnob();
    if (buttons === sent || (sent === -1 && buttons <= 0)) return;
    if (typeof Module === 'undefined' || !Module.calledRun) return;
    sent = buttons;
    Module._brixfallTouchPad(buttons);
    brixfallPage.wake();
  }

  // The direction of a point: the sector of its angle from the D-pad's
  // middle, none inside the dead zone.
  function direction(x, y) {
    const box = dpad.getBoundingClientRect();
    const radius = Math.min(box.width, box.height) / 2;
    const dx = x - (box.left + box.width / 2), dy = y - (box.top + box.height / 2);
    if (radius <= 0 || Math.hypot(dx, dy) < deadZone * radius) return 0;
    const sector = Math.round(Math.atan2(dy, dx) / (Math.PI / 4));
    return sectors[(sector + 8) % 8];
  }

  function drawKnob() {
    const value = [...dpadFingers.values()].reduce((all, one) => all | one, 0);
    const across = (value & bits.right ? 1 : 0) - (value & bits.left ? 1 : 0);
    const down = (value & bits.down ? 1 : 0) - (value & bits.up ? 1 : 0);
    knob.style.transform = `translate(${across * 60}%, ${down * 60}%)`;
    for (const element of panel.querySelectorAll('[data-pad]')) {
      element.classList.toggle('held', [...buttonFingers.values()].includes(bits[element.dataset.pad]));
    }
  }

  // The finger stays the D-pad's until it is lifted, wherever it slides.
  dpad.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    dpad.setPointerCapture?.(event.pointerId);
    dpadFingers.set(event.pointerId, direction(event.clientX, event.clientY));
    send();
  });
  dpad.addEventListener('pointermove', (event) => {
    if (!dpadFingers.has(event.pointerId)) return;
    dpadFingers.set(event.pointerId, direction(event.clientX, event.clientY));
    send();
  });

  for (const element of panel.querySelectorAll('[data-pad]')) {
    element.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      element.setPointerCapture?.(event.pointerId);
      buttonFingers.set(event.pointerId, bits[element.dataset.pad]);
      send();
    });
  }

  function lifted(event) {
    const had = dpadFingers.delete(event.pointerId) | buttonFingers.delete(event.pointerId);
    if (had) send();
  }
  for (const name of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    panel.addEventListener(name, lifted);
  }
  // Browsers let a page sound only after a press they count as the player's:
  // for a finger, its lifting.
  panel.addEventListener('pointerup', () => brixfallPage.unlockAudio());
  // No long-press menu, text selection or scrolling from the controls or the picture.
  for (const element of [panel, document.getElementById('stage')]) {
    element.addEventListener('contextmenu', (event) => event.preventDefault());
  }
  panel.addEventListener('touchstart', (event) => event.preventDefault(), { passive: false });
  panel.addEventListener('touchmove', (event) => event.preventDefault(), { passive: false });

  toggle.addEventListener('click', () => {
    toggle.blur();
    show(!shown);
    remember(shown);
  });

  const choice = remembered();
  show(choice ?? hasTouch());

  return {
    get shown() { return shown; },
    get held() { return sent; },  // the buttons the game last heard of, a bit each
  };
})();
