// Figures for the page, printed (no pass or fail): the files and their
// compressed copies, what the browser transfers from opening the page to the
// engine's first move and how long that takes, and the speed of "bench 5" in
// the browser beside the native engine (median of several runs).
//
//   node bench.mjs [runs]      after bash scripts/web --build; runs: 5 by default
//   NATIVE=path/to/tarnwick    the native engine to compare with (default
//                              ../build/tarnwick, then ../build-release/tarnwick)
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPage, startBrowser } from './tests/browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 5);
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;

console.log('The files of the page (size; the gzip and brotli copies the server sends):');
const root = join(here, 'dist');
const size = (path) => (existsSync(path) ? statSync(path).size : NaN);
const files = ['index.html', 'app.js', 'app.css', ...readdirSync(join(root, 'engine'))
  .filter((f) => !/\.(gz|br)$/.test(f) && f !== 'package.json').map((f) => `engine/${f}`)];
for (const file of files) {
  const path = join(root, file);
  console.log(`  ${file.padEnd(28)} ${kb(size(path)).padStart(10)} ${kb(size(path + '.gz')).padStart(10)} ${kb(size(path + '.br')).padStart(10)}`);
}

const session = await startBrowser();
try {
  // Opening the page to the engine's first move, the person playing Black:
  // from the book at the start, and a searched move (0.1 s) from a set-up position.
  // Transferred: every response's body as sent (compressed or not) and its headers.
  const firstMoves = [];
  for (let i = 0; i < runs; i++) {
    const context = await session.browser.newContext();
    const page = await context.newPage();
    const sizes = [];
    page.on('requestfinished', (request) => sizes.push(request.sizes().then((s) => s.responseBodySize + s.responseHeadersSize)));
    const started = Date.now();
    await page.goto(session.url);
    await page.selectOption('#colour', 'b');
    await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 1, null, { timeout: 60000 });
    const move = Date.now() - started;
    const transferred = (await Promise.all(sizes)).reduce((a, b) => a + b, 0);
    firstMoves.push({ move, transferred, requests: sizes.length });
    await context.close();
  }
  console.log(`Opening the page to the engine's first move (book, the person playing Black): median ` +
    `${median(firstMoves.map((m) => m.move))} ms (${firstMoves.map((m) => m.move).join(', ')}); transferred ` +
    `${kb(median(firstMoves.map((m) => m.transferred)))} in ${firstMoves[0].requests} requests`);

  const page = await openPage(session);
  const browserNps = [];
  for (let i = 0; i < runs; i++) {
    const [nodes, nps] = await page.evaluate(() => new Promise((resolve) => {
      const worker = new Worker('engine/tarnwick-worker.js');
      worker.onmessage = (event) => {
        const match = String(event.data).match(/^(\d+) nodes (\d+) nps$/);
        if (match) {
          worker.terminate();
          resolve([Number(match[1]), Number(match[2])]);
        }
      };
      worker.postMessage('bench 5');
    }));
    browserNps.push(nps);
    if (nodes !== 751173) console.log(`  bench 5 in the browser: ${nodes} nodes (expected 751173)`);
  }
  await page.context().close();

  const native = [process.env.NATIVE, join(here, '../build/tarnwick'), join(here, '../build-release/tarnwick')]
    .find((path) => path && existsSync(path));
  const nativeNps = [];
  if (native) {
    for (let i = 0; i < runs; i++) {
      const out = execFileSync(native, ['bench', '5'], { encoding: 'utf8' });
      nativeNps.push(Number(out.match(/(\d+) nodes (\d+) nps\s*$/)[2]));
    }
  }
  const b = median(browserNps);
  console.log(`bench 5 in chromium: median ${b.toLocaleString('en-US')} nps (${browserNps.join(', ')})`);
  if (native) {
    const n = median(nativeNps);
    console.log(`bench 5 native (${native}): median ${n.toLocaleString('en-US')} nps (${nativeNps.join(', ')})`);
    console.log(`browser / native: ${(b / n * 100).toFixed(0)}%`);
  }
} finally {
  await session.close();
}
