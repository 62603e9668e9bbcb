// How the page is served and loaded: compressed files, a host that sends no
// special headers, offline after a first visit.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { startServer } from '../serve.mjs';
import {
  ENGINE_MARGIN_MS, RESULTS, clickMove, engineAnswers, engineLog, openPage, startBrowser, statusText, waitForEngine, waitForPlies,
} from './browser.mjs';

let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

const get = (url, headers) => new Promise((resolve, reject) => {
  request(url, { headers }, (response) => {
    const chunks = [];
    response.on('data', (chunk) => chunks.push(chunk));
    response.on('end', () => resolve({ headers: response.headers, body: Buffer.concat(chunks) }));
  }).on('error', reject).end();
});

describe('compressed transfer', () => {
  it('the server sends the compressed copy the browser accepts, and the same bytes come out', async () => {
    const dist = join(import.meta.dirname, '..', 'dist');
    const cases = [
      ['br', 'br', brotliDecompressSync],
      ['gzip, deflate, br', 'br', brotliDecompressSync],
      ['gzip, deflate', 'gzip', gunzipSync],
      ['br;q=0, gzip', 'gzip', gunzipSync],
      ['identity', undefined, (b) => b],
      [undefined, undefined, (b) => b],
    ];
    for (const file of ['engine/tarnwick.data', 'engine/tarnwick.wasm', 'app.js', 'index.html']) {
      const original = await readFile(join(dist, file));
      for (const [accept, encoding, unpack] of cases) {
        const { headers, body } = await get(session.url + file, accept ? { 'Accept-Encoding': accept } : {});
        assert.equal(headers['content-encoding'], encoding, `${file} for ${accept}`);
        assert.equal(Number(headers['content-length']), body.length, `${file} for ${accept}`);
        assert.equal(headers.vary, 'Accept-Encoding');
        assert.ok(unpack(body).equals(original), `${file} for ${accept}`);
        if (encoding && file.endsWith('.data')) assert.ok(body.length < original.length / 10, `${file}: ${body.length} bytes`);
      }
    }
  });

  it('a first visit transfers a small part of the page\'s size, its service worker\'s copies included', async () => {
    const context = await session.browser.newContext();
    try {
      const page = await context.newPage();
      const before = session.server.sentBytes;
      await page.goto(session.url);
      await waitForEngine(page);
      await page.selectOption('#colour', 'b');
      await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 1);
      const firstMove = session.server.sentBytes - before;
      await page.screenshot({ path: join(RESULTS, 'compressed-first-move.png') });
      // The service worker keeps its copies: they come again, if at all, as "not modified".
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
      const all = session.server.sentBytes - before;
      console.log(`sent before the engine's first move: ${(firstMove / 1024).toFixed(0)} KiB; with the service worker's copies: ${(all / 1024).toFixed(0)} KiB`);
      // Uncompressed the page is over 3 MB, the opening book alone 2.7 MB.
      assert.ok(all < 600 * 1024, `${all} bytes`);
    } finally {
      await context.close();
    }
  });
});

// A copy of the built page on a host that sends no special headers and
// nothing compressed, as a plain static host does; the tests may change it.
async function plainHost() {
  const root = await mkdtemp(join(tmpdir(), 'tarnwick-page-'));
  await cp(join(import.meta.dirname, '..', 'dist'), root, { recursive: true });
  const server = await startServer(0, { plain: true, root });
  return {
    root,
    url: `http://127.0.0.1:${server.address().port}/`,
    close: async () => {
      await new Promise((resolve) => server.close(resolve));
      await rm(root, { recursive: true, force: true });
    },
  };
}

// A new game first: the page opens on the game kept from the visit before.
async function playsAMove(page) {
  await page.selectOption('#movetime', '100');
  await page.click('#new-game');
  await waitForPlies(page, 0);
  await clickMove(page, 'e2', 'e4');
  await waitForPlies(page, 2);
  const answers = await engineAnswers(page);
  assert.ok(answers.length > 0 && answers.every((a) => a.legal), JSON.stringify(answers));
  assert.match(await statusText(page), /Your move/);
}

describe('a plain static host, no isolation headers', () => {
  let host;
  before(async () => {
    host = await plainHost();
  });
  after(async () => {
    await host?.close();
  });

  it('the first visit reloads the page once, through the service worker, and the engine plays', async () => {
    const page = await openPage({ browser: session.browser, url: host.url });
    try {
      // Loads of the page so far: the first, not isolated, and the one the page asked for.
      const loads = await page.evaluate(() => performance.getEntriesByType('navigation')[0].type);
      assert.equal(loads, 'reload');
      page.on('load', () => assert.fail('the page reloaded a second time'));
      assert.equal(await page.evaluate(() => window.crossOriginIsolated), true);
      assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null));
      await playsAMove(page);
      // Threads: the engine's search runs beside the thread that reads commands.
      assert.ok((await engineLog(page)).some((l) => l.startsWith('< id name Tarnwick')));
      await page.screenshot({ path: join(RESULTS, 'plain-host.png') });
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('without shared memory at all (service workers blocked) the engine without threads plays, analyses and stops at once', async () => {
    const page = await openPage({ browser: session.browser, url: host.url }, { serviceWorkers: 'block' });
    try {
      assert.equal(await page.evaluate(() => window.crossOriginIsolated), false);
      assert.match(await page.textContent('#engine-note'), /without threads.*no shared memory/);
      // Said for the person; the headers that would mend it are for the host, in a fold.
      assert.doesNotMatch(await page.textContent('#engine-note'), /Cross-Origin/);
      assert.equal(await page.isVisible('#engine-details-text'), false);
      await page.click('#engine-details summary');
      assert.match(await page.textContent('#engine-details-text'), /Cross-Origin-Opener-Policy: same-origin/);
      await playsAMove(page);
      // Analysis: every step stops the running search ("go infinite"), which polls for the command.
      await page.click('#analyse');
      const stops = [];
      for (const how of ['#back', '#back', '#forward']) {
        await page.waitForFunction(() => document.body.dataset.engine === 'searching' &&
          document.getElementById('pv').textContent.length > 2, null, { timeout: ENGINE_MARGIN_MS });
        await page.waitForTimeout(300);
        const before = (await engineLog(page)).length;
        await page.click(how);
        await page.waitForFunction((n) => window.engineLog.slice(n).some((l) => l.startsWith('> go infinite')), before);
        const [log, times] = await page.evaluate(() => [window.engineLog.slice(), window.engineTimes.slice()]);
        const stop = log.indexOf('> stop', before);
        const answer = log.findIndex((l, i) => i > stop && l.startsWith('< bestmove'));
        assert.ok(stop > 0 && answer > stop, log.slice(before).join(' | '));
        stops.push(Math.round(times[answer] - times[stop]));
      }
      console.log(`engine without threads: "stop" to "bestmove" in ${stops.join(', ')} ms`);
      await page.screenshot({ path: join(RESULTS, 'no-shared-memory.png') });
      await page.click('#analyse');
      await page.waitForFunction(() => document.body.dataset.engine === 'idle' && document.body.dataset.mode === 'play');
      assert.deepEqual(page.errors, []);
    } finally {
      await page.context().close();
    }
  });

  it('after one visit the page opens and plays offline, and a change to the page reaches the next visit', async () => {
    const page = await openPage({ browser: session.browser, url: host.url });
    const context = page.context();
    try {
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
      // Installable: the browser reads the manifest without complaint.
      const cdp = await context.newCDPSession(page);
      const manifest = await cdp.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, []);
      assert.match(manifest.data, /"start_url": "\.\/"/);

      await context.setOffline(true);
      await page.reload();
      await waitForEngine(page);
      await playsAMove(page);
      await page.screenshot({ path: join(RESULTS, 'offline.png') });

      // A new version of the page on the host: the next visit shows it, and keeps it for offline use.
      await context.setOffline(false);
      const index = join(host.root, 'index.html');
      await writeFile(index, (await readFile(index, 'utf8')).replace('<h1>Tarnwick</h1>', '<h1>Tarnwick, updated</h1>'));
      await page.goto(host.url);
      await waitForEngine(page);
      assert.equal(await page.textContent('h1'), 'Tarnwick, updated');
      await context.setOffline(true);
      await page.reload();
      await waitForEngine(page);
      assert.equal(await page.textContent('h1'), 'Tarnwick, updated');
      await playsAMove(page);
      await page.screenshot({ path: join(RESULTS, 'offline-updated.png') });
      assert.deepEqual(page.errors, []);
    } finally {
      await context.close();
    }
  });
});
