// The Controls panel: the player's keys, pad buttons and key repeat, and the
// touch pad's left-handed layout (its own button, beside Back and Start),
// kept in the browser's storage beside the game folder. The controls are
// desktop.ini's lines (key_left = Left, A ...), so a file downloaded here
// serves on the desktop too, and one from there imports here; the program
// reads them (brixfallSetControls) and turns the keys before its key queue,
// so its tapes are the same whatever the keys.
'use strict';

const brixfallControls = (() => {
  const storageKey = 'brixfall-controls';
  const leftHandedKey = 'brixfall-touch-left-handed';
  const list = document.getElementById('controls-list');
  const messages = document.getElementById('controls-messages');
  const delay = document.getElementById('repeat-delay');
  const interval = document.getElementById('repeat-interval');
  const leftHanded = document.getElementById('left-handed');
  // The rows: an action's keys and the pad button that plays the same part.
  const rows = [
    ['Left', 'key_left', 'pad_left'], ['Right', 'key_right', 'pad_right'], ['Turn', 'key_turn', 'pad_turn'],
    ['Down', 'key_down', 'pad_down'], ['Drop', 'key_drop', 'pad_drop'], ['Pause', 'key_pause', 'pad_pause'],
    ['Sound', 'key_sound', 'pad_sound'], ['Enter', 'key_enter', null], ['Esc', 'key_esc', null],
    ['Cancel (B)', null, 'pad_cancel'], ['End (Back held)', null, 'pad_end'],
  ];
  const padButtons = ['none', 'A', 'B', 'X', 'Y', 'LB', 'RB', 'Start', 'Back'];

  let values = new Map();  // setting: value, as the program reads the text
  let capturing = null;    // { setting, adding, button } while a key is awaited

  function stored() {
    try { return localStorage.getItem(storageKey) ?? ''; } catch (e) { return ''; }
  }

  function store(text) {
    try { localStorage.setItem(storageKey, text); } catch (e) { /* not kept */ }
  }

  function text() {
    return [...values].map(([setting, value]) => `${setting} = ${value}`).join('\n') + '\n';
  }

  function say(lines) {
    messages.textContent = lines.trim();
    messages.hidden = lines.trim() === '';
  }

  // The values the program reads in `source`, and what is wrong with it.
  function read(source) {
    const answer = callWithText(source, (pointer) => UTF8ToString(Module._brixfallControlsValues(pointer)));
    const read = new Map();
    const wrong = [];
    for (const line of answer.split('\n')) {
      if (line.startsWith('!')) wrong.push(line.slice(1));
      else if (line.includes(' = ')) read.set(line.slice(0, line.indexOf(' = ')), line.slice(line.indexOf(' = ') + 3));
    }
    return { read, wrong };
  }

  // The program takes the controls now and in every run after; the browser keeps them.
  function use(source, { keep = true } = {}) {
    const { read: given, wrong } = read(source);
    values = given;
    const refused = callWithText(text(), (pointer) => UTF8ToString(Module._brixfallSetControls(pointer)));
    if (keep) store(text());
    say(wrong.concat(refused ? [refused] : []).join('\n'));
    draw();
  }

  function keysOf(setting) {
    const value = values.get(setting) ?? 'none';
    return value === 'none' ? [] : value.split(', ');
  }

  function draw() {
    list.replaceChildren();
    for (const [label, keySetting, padSetting] of rows) {
      const row = list.insertRow();
      row.insertCell().textContent = label;
      const keys = row.insertCell();
      if (keySetting) {
        const set = document.createElement('button');
        set.type = 'button';
        set.dataset.setting = keySetting;
        set.textContent = capturing?.setting === keySetting ? 'Press a key...' : values.get(keySetting) ?? 'none';
        set.addEventListener('click', () => ask(keySetting, false));
        const add = document.createElement('button');
        add.type = 'button';
        add.className = 'add';
        add.textContent = '+';
        add.title = 'One key more';
        add.addEventListener('click', () => ask(keySetting, true));
        keys.append(set, ' ', add);
      } else {
        keys.textContent = '-';
      }
      const pad = row.insertCell();
      if (padSetting) {
        const choice = document.createElement('select');
        choice.dataset.setting = padSetting;
        const value = values.get(padSetting) ?? 'none';
        for (const option of padButtons.includes(value) ? padButtons : [value, ...padButtons])
          choice.add(new Option(option, option, false, option === value));
        choice.addEventListener('change', () => {
          // A button plays one part: it leaves the one it had.
          if (choice.value !== 'none') {
            for (const [setting, other] of values) {
              if (!setting.startsWith('pad_') || setting === padSetting) continue;
              const left = other.split(', ').filter((b) => b !== choice.value);
              values.set(setting, left.length ? left.join(', ') : 'none');
            }
          }
          values.set(padSetting, choice.value);
          use(text());
        });
        pad.append(choice);
      } else {
        pad.textContent = '-';
      }
    }
    const system = values.get('key_repeat') !== 'game';
    document.querySelector(`input[name="key-repeat"][value="${system ? 'system' : 'game'}"]`).checked = true;
    delay.value = values.get('key_repeat_delay_ms') ?? '300';
    interval.value = values.get('key_repeat_interval_ms') ?? '50';
    delay.disabled = interval.disabled = system;
  }

  function ask(setting, adding) {
    capturing = { setting, adding };
    draw();
    list.querySelector(`button[data-setting="${setting}"]`)?.focus();
  }

  // The key pressed while one is awaited is the panel's, not the game's.
  window.addEventListener('keydown', (event) => {
    if (!capturing || !Module.calledRun) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const { setting, adding } = capturing;
    if (event.key === 'Escape') {
      capturing = null;
      draw();
      return;
    }
    const name = callWithText(event.key, (key, code) => UTF8ToString(Module._brixfallPlayerKey(key, code)), event.code);
    if (!name) {
      say(`${event.key} is no key the game can take (F1 and F11 are the window's): press another`);
      return;
    }
    capturing = null;
    // A key gives one action: it leaves the one it had.
    for (const [other, value] of values) {
      if (!other.startsWith('key_') || other === setting || !value.includes(name)) continue;
      const left = keysOf(other).filter((key) => key !== name);
      values.set(other, left.length ? left.join(', ') : 'none');
    }
    const keys = adding ? keysOf(setting).filter((key) => key !== name).concat([name]) : [name];
    values.set(setting, keys.join(', '));
    use(text());
  }, { capture: true });
  window.addEventListener('keyup', (event) => {
    if (capturing) event.stopImmediatePropagation();
  }, { capture: true });

  function repeatChanged() {
    const game = document.querySelector('input[name="key-repeat"][value="game"]').checked;
    values.set('key_repeat', game ? 'game' : 'system');
    values.set('key_repeat_delay_ms', delay.value);
    values.set('key_repeat_interval_ms', interval.value);
    use(text());
  }
  for (const input of document.querySelectorAll('input[name="key-repeat"]')) input.addEventListener('change', repeatChanged);
  delay.addEventListener('change', repeatChanged);
  interval.addEventListener('change', repeatChanged);

  document.getElementById('controls-defaults').addEventListener('click', () => use(''));
  document.getElementById('controls-download').addEventListener('click', () => {
    const url = URL.createObjectURL(new Blob([text()], { type: 'text/plain' }));
    downloadFile('controls.ini', url);
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  });
  document.getElementById('controls-import').addEventListener('change', async (event) => {
    const input = event.target;
    const file = input.files[0];
    input.value = '';
    if (!file || !Module.calledRun) return;
    use(await file.text());
  });

  // ---- the touch pad's layout ---------------------------------------------
  function showLeftHanded(on) {
    document.documentElement.classList.toggle('left-handed', on);
    leftHanded.setAttribute('aria-pressed', on ? 'true' : 'false');
  }
  // On the pad, where a finger's touch makes no click.
  leftHanded.addEventListener('pointerup', () => {
    const on = leftHanded.getAttribute('aria-pressed') !== 'true';
    showLeftHanded(on);
    try { localStorage.setItem(leftHandedKey, on ? 'on' : 'off'); } catch (e) { /* not kept */ }
  });
  try { showLeftHanded(localStorage.getItem(leftHandedKey) === 'on'); } catch (e) { /* no storage */ }

  return {
    // Once the program can read them: the controls the browser kept.
    start: () => use(stored(), { keep: false }),
    get text() { return text(); },
  };
})();
