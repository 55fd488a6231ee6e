// The page as an installed app: the service worker that keeps the site for
// visits without the network, and the screen kept awake while the player plays.
'use strict';

if ('serviceWorker' in navigator && window.isSecureContext) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').catch((error) => console.warn('No offline copy:', error.message));
  });
}

// A phone dims and locks its screen when nothing touches it for a while; in
// a game the player only watches. The lock is let go a few minutes after the
// last input, so a page left on the menu does not keep the screen on.
const brixfallAwake = (() => {
  const keptFor = 5 * 60 * 1000;
  let lock = null;
  let asking = false;
  let lastInput = 0;
  let releaseTimer = 0;

  async function hold() {
    if (!navigator.wakeLock || lock || asking || document.visibilityState !== 'visible') return;
    asking = true;
    try {
      lock = await navigator.wakeLock.request('screen');
      lock.addEventListener('release', () => { lock = null; });
    } catch (e) {
      lock = null;  // refused (power saving, or not allowed here)
    } finally {
      asking = false;
    }
  }

  function release() {
    if (lock) lock.release().catch(() => {});
    lock = null;
  }

  function input() {
    lastInput = Date.now();
    hold();
    clearTimeout(releaseTimer);
    releaseTimer = setTimeout(release, keptFor);
  }

  for (const name of ['keydown', 'pointerdown']) window.addEventListener(name, input, { capture: true, passive: true });
  window.addEventListener('gamepadconnected', input);
  // The browser lets the lock go when the page is hidden; back in view, it is asked for again.
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible' && Date.now() - lastInput < keptFor) hold();
  });

  return { get held() { return lock !== null; } };
})();
