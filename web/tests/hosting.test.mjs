// How the page is served and loaded: compressed files, a host that sends no
// special headers, offline after a first visit.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { brotliDecompressSync, gunzipSync } from 'node:zlib';
import { RESULTS, startBrowser, waitForEngine } from './browser.mjs';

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

  it('the browser gets the page compressed: what it transfers before the engine\'s first move', async () => {
    const context = await session.browser.newContext();
    try {
      const page = await context.newPage();
      const sent = [];
      page.on('requestfinished', (req) => sent.push(Promise.all([req.url(), req.response().then((r) => r.headerValue('content-encoding')),
        req.sizes().then((s) => s.responseBodySize + s.responseHeadersSize)])));
      await page.goto(session.url);
      await waitForEngine(page);
      await page.selectOption('#colour', 'b');
      await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 1);
      const responses = await Promise.all(sent);
      const total = responses.reduce((sum, [, , bytes]) => sum + bytes, 0);
      console.log(`transferred before the engine's first move: ${(total / 1024).toFixed(0)} KiB in ${responses.length} responses`);
      for (const [url, encoding] of responses) assert.ok(encoding, `${url} was sent uncompressed`);
      // Uncompressed it is over 3 MB, the opening book alone 2.7 MB.
      assert.ok(total < 600 * 1024, `${total} bytes`);
    } finally {
      await context.close();
    }
  });
});
