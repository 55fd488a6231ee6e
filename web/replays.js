// Replays on the page: the kept games (replays/ in the game folder) listed
// with Watch, Download and a link to share; a tape opened from a file or
// dropped onto the page; a tape carried in the address (#replay=, URL-safe
// base64). Each is watched by a run of its own ("/replay FILE"), which
// touches none of the player's files: a tape from elsewhere is put in a
// folder of its own outside the game folder, and never stored.
'use strict';

const brixfallReplays = (() => {
  const keptFolder = '/brixfall/replays';
  const watchFolder = '/watch';
  const modes = ['Classic', 'Hard', 'Bastard!'];
  const tapeType = 'application/x-brixfall-replay';
  const kept = document.getElementById('replays');
  const rows = document.getElementById('replay-list');
  const none = document.getElementById('no-replays');

  // What the tape at `path` holds, as the program reads it.
  function describe(path) {
    const fields = callWithText(path, (pointer) => UTF8ToString(Module._brixfallDescribeTape(pointer))).split('\t');
    if (fields[0] !== 'tape') return { refused: fields.slice(1).join(' ') };
    const [recordedAt, mode, score, rowsRemoved, seconds] = fields.slice(1, 6).map(Number);
    return { recordedAt, mode: modes[mode] ?? '?', score, rows: rowsRemoved, seconds, name: fields.slice(6).join('\t') };
  }

  function toBase64Url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  // null when the text is not URL-safe base64.
  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/').padEnd(Math.ceil(text.length / 4) * 4, '='));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
  }

  function linkTo(bytes) {
    return location.href.replace(/#.*$/, '') + '#replay=' + toBase64Url(bytes);
  }

  function length(seconds) {
    const whole = Math.round(seconds);
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
  }

  function cell(row, text) {
    const element = row.insertCell();
    element.textContent = text;
    return element;
  }

  function action(row, text, act) {
    const element = document.createElement('button');
    element.type = 'button';
    element.textContent = text;
    element.addEventListener('click', () => {
      element.blur();  // keys go to the game
      act();
    });
    row.lastChild.append(element);
    return element;
  }

  function keptTapes() {
    let names = [];
    try { names = FS.readdir(keptFolder); } catch (e) { return []; }
    return names.filter((file) => /\.bxr$/i.test(file)).map((file) => {
      const path = keptFolder + '/' + file;
      return { file, path, ...describe(path) };
    }).filter((tape) => !tape.refused).sort((a, b) => b.recordedAt - a.recordedAt || a.file.localeCompare(b.file));
  }

  // The list, made again whenever it is open and the folder may have changed.
  function refresh() {
    if (!kept.open || !Module.calledRun) return;
    rows.replaceChildren();
    const tapes = keptTapes();
    none.hidden = tapes.length > 0;
    for (const tape of tapes) {
      const row = rows.insertRow();
      row.dataset.file = tape.file;
      cell(row, tape.recordedAt ? new Date(tape.recordedAt * 1000).toLocaleString() : '');
      cell(row, tape.mode);
      cell(row, String(tape.score));
      cell(row, tape.name || '');
      cell(row, length(tape.seconds));
      cell(row, '');
      action(row, 'Watch', () => brixfallPage.watch(tape.path));
      action(row, 'Download', () => {
        const url = URL.createObjectURL(new Blob([FS.readFile(tape.path)], { type: tapeType }));
        downloadFile(tape.file, url);
        setTimeout(() => URL.revokeObjectURL(url), 10000);
      });
      const link = document.createElement('a');
      link.textContent = 'Link';
      link.className = 'share';
      link.title = 'An address that plays this game: copy it to share it';
      link.href = linkTo(FS.readFile(tape.path));
      row.lastChild.append(link);
    }
  }

  function putForWatching(bytes, name) {
    try { FS.mkdir(watchFolder); } catch (e) { /* already there */ }
    const path = watchFolder + '/' + (name.replace(/[^A-Za-z0-9._-]/g, '_') || 'replay.bxr');
    FS.writeFile(path, bytes);
    return path;
  }

  // A tape from elsewhere: watched, or refused with one line.
  function watchBytes(bytes, name) {
    const path = putForWatching(bytes, name);
    const tape = describe(path);
    if (tape.refused) {
      FS.unlink(path);
      brixfallPage.say(`${name}: ${tape.refused}`);
      return;
    }
    brixfallPage.watch(path);
  }

  async function watchFile(file) {
    if (!file || !Module.calledRun) return;
    watchBytes(new Uint8Array(await file.arrayBuffer()), file.name);
  }

  // The tape the address carries: null when it carries none, else the path
  // to watch (or a line that says why it cannot be).
  function fromAddress() {
    const match = /^#replay=(.*)$/.exec(location.hash);
    if (!match) return null;
    const bytes = fromBase64Url(match[1]);
    if (!bytes) return { refused: 'this link carries no replay that can be read' };
    return { path: putForWatching(bytes, 'shared.bxr') };
  }

  kept.addEventListener('toggle', refresh);
  document.getElementById('open-replay').addEventListener('change', (event) => {
    const input = event.target;
    const file = input.files && input.files[0];
    input.value = '';
    input.blur();
    watchFile(file);
  });
  const carriesFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
  window.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  window.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    watchFile(event.dataTransfer.files[0]);
  });
  window.addEventListener('hashchange', () => {
    const asked = fromAddress();
    if (!asked || !Module.calledRun) return;
    if (asked.refused) brixfallPage.say(asked.refused);
    else watchBytes(FS.readFile(asked.path), 'shared.bxr');
  });

  return { refresh, fromAddress, toBase64Url, fromBase64Url };
})();
