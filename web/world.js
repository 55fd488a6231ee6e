// "Send to the world hall of fame": after a game the program kept on a tape
// (the game folder's replays/), one click sends that tape to the world
// table's server, which replays it before it counts. Nothing is sent unless
// the player asks; the button shows only where a world table answers.
//
// The server's address is the site's setting <meta name="brixfall-world-url">
// in index.html: empty for the same origin as the page.
'use strict';

(() => {
  const meta = document.querySelector('meta[name="brixfall-world-url"]');
  const worldUrl = (meta ? meta.content : '').replace(/\/+$/, '');
  const replays = '/brixfall/replays';
  const modeLabels = { classic: 'Classic', hard: 'Hard', bastard: 'Bastard!' };
  let seen = null;        // the tapes there when the page last looked
  let waiting = null;     // the newest tape not sent yet
  let worldAnswers = null;

  const button = document.createElement('button');
  button.type = 'button';
  button.id = 'send-world';
  button.textContent = 'Send to the world hall of fame';
  button.hidden = true;
  const answer = document.createElement('span');
  answer.id = 'world-answer';
  answer.setAttribute('role', 'status');
  const controls = document.getElementById('controls');
  controls.appendChild(button);
  controls.appendChild(answer);

  function tapes() {
    try {
      return FS.readdir(replays).filter((name) => name.endsWith('.bxr')).sort();
    } catch (e) {
      return [];  // none kept yet, or the game not started
    }
  }

  async function worldIsThere() {
    if (worldAnswers === null) {
      try {
        const reply = await fetch(worldUrl + '/api/tables?limit=1');
        worldAnswers = reply.ok;
      } catch (e) {
        worldAnswers = false;
      }
    }
    return worldAnswers;
  }

  async function look() {
    if (typeof FS === 'undefined' || !Module.calledRun) return;
    const now = tapes();
    if (seen === null) {
      seen = new Set(now);  // the games of earlier visits are not offered again
      return;
    }
    const fresh = now.filter((name) => !seen.has(name));
    if (fresh.length === 0) return;
    for (const name of fresh) seen.add(name);
    if (!(await worldIsThere())) return;
    waiting = fresh[fresh.length - 1];
    button.hidden = false;
    button.disabled = false;
    answer.textContent = '';
  }

  function said(reply, body) {
    if (reply.status === 201 || reply.status === 200) {
      const entry = body.entry;
      const mode = modeLabels[entry.mode] || entry.mode;
      const again = reply.status === 200 ? ' (already there)' : '';
      return 'World rank ' + body.ranks.all + ', ' + mode + ' rank ' + body.ranks[entry.mode] + again + '.';
    }
    return 'The world table refused it: ' + (body && body.message ? body.message : 'status ' + reply.status);
  }

  button.addEventListener('click', async () => {
    if (!waiting) return;
    button.disabled = true;
    answer.textContent = 'Sending...';
    try {
      const bytes = FS.readFile(replays + '/' + waiting);
      const reply = await fetch(worldUrl + '/api/games', {
        method: 'POST',
        headers: { 'Content-Type': 'application/x-brixfall-replay' },
        body: bytes,
      });
      let body = null;
      try { body = await reply.json(); } catch (e) { /* not JSON */ }
      answer.textContent = said(reply, body);
      if (reply.status === 429 || reply.status === 503) {
        button.disabled = false;  // worth another try later
        return;
      }
      waiting = null;
      button.hidden = true;
    } catch (e) {
      answer.textContent = 'The world table cannot be reached just now.';
      button.disabled = false;
    }
  });

  // A kept game is a file flushed to the storage; what was kept before this
  // visit is what the first look sees, once the program has started.
  brixfallStorage.whenStored(look);
  const started = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = () => {
    started?.();
    look();
  };
})();
