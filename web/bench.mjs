// Figures for the page, printed (no pass or fail): the files and their
// compressed copies, what the browser transfers from opening the page to the
// engine's first move and how long that takes, and the speed of "bench 5" in
// the browser beside the native engine (median of several runs).
//
//   node bench.mjs [runs]      after bash scripts/web --build; runs: 5 by default
//   BENCH='bench'              the speed of that command instead of "bench 5"
//                              (the full bench runs long enough for the
//                              browser's optimising compiler to take over)
//   NATIVE=path/to/tarnwick    the native engine to compare with (default
//                              ../build/tarnwick, then ../build-release/tarnwick)
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startServer } from './serve.mjs';
import { benchNodes as signature } from './tests/signature.mjs';
import { openPage, startBrowser, waitForEngine } from './tests/browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const runs = Number(process.argv[2] ?? 5);
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
const benchCommand = process.env.BENCH ?? 'bench 5';
const benchNodes = signature[benchCommand];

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
  // Transferred: the bytes of the files the server sent (compressed where
  // the browser accepts it), the service worker's copies included.
  const firstMoves = [];
  for (let i = 0; i < runs; i++) {
    const context = await session.browser.newContext();
    const page = await context.newPage();
    const before = session.server.sentBytes;
    const started = Date.now();
    await page.goto(session.url);
    await page.waitForFunction(() => document.body.dataset.engine === 'idle', null, { timeout: 60000 });
    await page.selectOption('#colour', 'b');
    await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 1, null, { timeout: 60000 });
    const move = Date.now() - started;
    const transferred = session.server.sentBytes - before;
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    firstMoves.push({ move, transferred, withCopies: session.server.sentBytes - before });
    await context.close();
  }
  console.log(`Opening the page to the engine's first move (book, the person playing Black): median ` +
    `${median(firstMoves.map((m) => m.move))} ms (${firstMoves.map((m) => m.move).join(', ')}); files sent by then ` +
    `${kb(median(firstMoves.map((m) => m.transferred)))}, with the service worker's copies ` +
    `${kb(median(firstMoves.map((m) => m.withCopies)))}`);

  // The same on a plain static host (no headers, nothing compressed): the
  // first visit reloads once for the service worker.
  const plain = await startServer(0, { plain: true });
  const plainMoves = [];
  for (let i = 0; i < runs; i++) {
    const context = await session.browser.newContext();
    const page = await context.newPage();
    const before = plain.sentBytes;
    const started = Date.now();
    await page.goto(`http://127.0.0.1:${plain.address().port}/`);
    await waitForEngine(page);
    await page.selectOption('#colour', 'b');
    await page.waitForFunction(() => document.querySelectorAll('#moves button.move').length === 1, null, { timeout: 60000 });
    plainMoves.push({ move: Date.now() - started, transferred: plain.sentBytes - before });
    await context.close();
  }
  await new Promise((resolve) => plain.close(resolve));
  console.log(`The same on a plain static host, first visit: median ${median(plainMoves.map((m) => m.move))} ms ` +
    `(${plainMoves.map((m) => m.move).join(', ')}); files sent ${kb(median(plainMoves.map((m) => m.transferred)))}`);

  // The bench in a worker of a page: with threads on the page served with the
  // isolation headers, without on a plain host with service workers blocked.
  const benchIn = async (page) => {
    const result = [];
    for (let i = 0; i < runs; i++) {
      const [nodes, nps] = await page.evaluate((command) => new Promise((resolve) => {
        const worker = new Worker('engine/tarnwick-worker.js');
        worker.onmessage = (event) => {
          const match = String(event.data).match(/^(\d+) nodes (\d+) nps$/);
          if (match) {
            worker.terminate();
            resolve([Number(match[1]), Number(match[2])]);
          }
        };
        worker.postMessage(command);
      }), benchCommand);
      result.push(nps);
      if (benchNodes && nodes !== benchNodes) console.log(`  ${benchCommand} in the browser: ${nodes} nodes (expected ${benchNodes})`);
    }
    await page.context().close();
    return result;
  };
  const browserNps = await benchIn(await openPage(session));
  const plainAgain = await startServer(0, { plain: true });
  const singleNps = await benchIn(await openPage({ browser: session.browser, url: `http://127.0.0.1:${plainAgain.address().port}/` },
    { serviceWorkers: 'block' }));
  await new Promise((resolve) => plainAgain.close(resolve));

  const native = [process.env.NATIVE, join(here, '../build/tarnwick'), join(here, '../build-release/tarnwick')]
    .find((path) => path && existsSync(path));
  const nativeNps = [];
  if (native) {
    for (let i = 0; i < runs; i++) {
      const out = execFileSync(native, benchCommand.split(' '), { encoding: 'utf8' });
      nativeNps.push(Number(out.match(/(\d+) nodes (\d+) nps\s*$/)[2]));
    }
  }
  const b = median(browserNps);
  console.log(`${benchCommand} in chromium: median ${b.toLocaleString('en-US')} nps (${browserNps.join(', ')})`);
  console.log(`${benchCommand} in chromium without threads: median ${median(singleNps).toLocaleString('en-US')} nps (${singleNps.join(', ')})`);
  if (native) {
    const n = median(nativeNps);
    console.log(`${benchCommand} native (${native}): median ${n.toLocaleString('en-US')} nps (${nativeNps.join(', ')})`);
    console.log(`browser / native: ${(b / n * 100).toFixed(0)}%; without threads ${(median(singleNps) / n * 100).toFixed(0)}%`);
  }
} finally {
  await session.close();
}
