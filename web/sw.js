// The service worker: keeps the whole site in a cache of its version, so the
// game starts and plays without the network. The build fills in the version
// (a digest of the site's files) and their names. The player's files live in
// IndexedDB, which this worker never touches.
'use strict';

const version = '@SITE_VERSION@';
const files = [@SITE_FILES@];
const cacheName = 'brixfall-site-' + version;
const cachePrefix = 'brixfall-site-';

// A new version is fetched whole before it takes over, so the page never runs
// one version's script with another's program.
self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    await cache.addAll(files.map((name) => new Request(name, { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(cachePrefix) && name !== cacheName) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The program runs in a worker that shares the page's memory, which a
// browser allows only to a page isolated from other sites; a static host that
// sends no such headers gets them from here (the page runs the program on its
// own thread until then).
function isolated(response) {
  if (!response || response.type === 'opaque' || response.status === 0) return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

// The site's own files come from the cache; the address of the folder is its
// page (whatever the query says: ?scale=...).
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname === scope.pathname ? 'index.html' : url.pathname.slice(scope.pathname.length);
  if (!files.includes(name)) return;
  event.respondWith((async () => {
    const cache = await caches.open(cacheName);
    const kept = await cache.match(name);
    return isolated(kept ?? await fetch(request));
  })());
});
