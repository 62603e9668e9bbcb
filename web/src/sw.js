// The page's service worker, for two things a plain static host cannot do:
//
// - Shared memory. Browsers give the engine's threads shared memory only in a
//   cross-origin isolated page, which takes two response headers that many
//   hosts cannot send. Every response this worker hands to the page carries
//   them (and the resource policy the page's own files need under them).
// - Offline. Every file of the page is kept in a cache at the first visit and
//   refreshed whenever the network gives a newer one. The network is asked
//   first, so a new version of the page reaches the person at the next visit;
//   without a network the kept copy answers.
//
// build.mjs fills in the list of files and the build's version.
const VERSION = self.TARNWICK_BUILD?.version ?? 'dev';
const FILES = self.TARNWICK_BUILD?.files ?? [];
const CACHE = `tarnwick-${VERSION}`;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await cache.addAll(FILES);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) if (key.startsWith('tarnwick-') && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(respond(event, request));
});

async function respond(event, request) {
  const cache = await caches.open(CACHE);
  let response;
  try {
    response = await fetch(request);
    if (response.ok) event.waitUntil(cache.put(request, response.clone()));
  } catch (error) {
    response = await cache.match(request, { ignoreSearch: true });
    if (!response) throw error;
  }
  return isolated(response);
}

function isolated(response) {
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.set('Cross-Origin-Resource-Policy', 'same-origin');
  // The body here is already decoded: its encoding and length no longer apply.
  headers.delete('Content-Encoding');
  headers.delete('Content-Length');
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}
