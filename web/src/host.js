// What the page needs from where it is served, and the service worker
// (sw.js) that supplies what a plain static host does not send.
//
// The engine's threads need shared memory, which browsers give only to a
// cross-origin isolated page. A host that sends the isolation headers gives
// it at once. Anywhere else the service worker adds the headers to every
// response, but only to a page it controls: at the first visit it starts
// after the page has loaded, so the page reloads itself once. The worker is
// registered on every host, for the page to work offline. Where neither
// gives shared memory, the engine's build without threads runs. Where the
// page has shared memory already, the worker is registered only once the
// engine runs (keepOffline): its first visit downloads every file again to
// keep them, which would slow the engine's start by half a second.

const RELOADED = 'tarnwick-reloaded-for-isolation';

// Resolves with { isolated, why } (why, when not isolated and the engine
// runs without threads: { text } for the person, { details } for the host); may reload the page
// instead. waiting(text) tells what is going on.
export async function prepareHost(waiting) {
  const workers = 'serviceWorker' in navigator ? navigator.serviceWorker : null;
  if (window.crossOriginIsolated) {
    sessionStorage.removeItem(RELOADED);
    return { isolated: true };
  }
  if (!(await keepOffline()) || sessionStorage.getItem(RELOADED)) {
    sessionStorage.removeItem(RELOADED);
    return {
      isolated: false,
      // For the person, what it means; for whoever runs the site, what would mend it.
      why: {
        text: 'The engine runs without threads here, somewhat slower: this browser gives the page no shared memory ' +
          '(as in some private windows, or with site data blocked).',
        details: 'The page gets shared memory when the host sends the headers Cross-Origin-Opener-Policy: same-origin ' +
          'and Cross-Origin-Embedder-Policy: require-corp, or when the browser lets the page\'s service worker run.',
      },
    };
  }
  waiting('Preparing the engine for this host: the page reloads once\u2026');
  if (!workers.controller) await new Promise((resolve) => workers.addEventListener('controllerchange', resolve, { once: true }));
  sessionStorage.setItem(RELOADED, '1');
  location.reload();
  return new Promise(() => {});  // the page goes away
}

// Registers the service worker (again: the browser then looks for a new
// version of it); resolves with its registration, or null where there is none.
export function keepOffline() {
  if (!('serviceWorker' in navigator)) return Promise.resolve(null);
  return navigator.serviceWorker.register('sw.js').catch(() => null);
}
