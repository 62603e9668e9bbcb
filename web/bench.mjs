// Figures for the page, printed (no pass or fail): the files and their
// compressed copies, what the browser transfers from opening the page to the
// engine's first move and how long that takes, and the speed of "bench 5" in
// the browser beside the native engine (median of several runs), and the
// page's own work for one move on a game of 2 and of 300 plies: a step in
// analysis, a move on the board in analysis, and in play the person's move
// (to the position sent, and to the move list painted) and the engine's reply
// (to the list painted). A figure of work per move runs from the input
// event (its time stamp, before any handler) to the end of the frame that
// shows the change, as a person sees it; each figure counts too how many of
// its samples were shown in the first frame to begin after the input (the
// engine's reply: after its answer came) and the median time from that
// frame's start to its end ("in the frame": the page's part, without the
// wait for the frame to begin).
//
//   node bench.mjs [runs]      after bash scripts/web --build; runs: 5 by default
//   --cores N                  everything (this process, chromium, its engine,
//                              the native engine) on the first N cores only
//                              (taskset), as on a machine of N cores
//   --slow N                   the pages' main threads N times slower (chromium's
//                              own CPU throttling), for the work per move
//   BENCH='bench'              the speed of that command instead of "bench 5"
//                              (the full bench runs long enough for the
//                              browser's optimising compiler to take over)
//   NATIVE=path/to/tarnwick    the native engine to compare with (default
//                              ../build/tarnwick, then ../build-release/tarnwick)
//   ONLY=moves                 only the figures of work per move
import { execFileSync } from 'node:child_process';
import { Chess } from 'chess.js';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { cpus } from 'node:os';
import { fileURLToPath } from 'node:url';
import { startServer } from './serve.mjs';
import { benchNodes as signature } from './tests/signature.mjs';
import { clickMove, logEngineLines, openPage, startBrowser, waitForEngine } from './tests/browser.mjs';
import { randomGame } from './tests/random-game.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
function option(name) {
  const at = args.indexOf(name);
  return at < 0 ? null : Number(args.splice(at, 2)[1]);
}
const cores = option('--cores');
const slow = option('--slow');
const runs = Number(args[0] ?? 5);
if (cores) {
  // Every thread of this process; chromium and the engines started later inherit it.
  const list = Array.from({ length: cores }, (_, i) => i).join(',');
  execFileSync('taskset', ['-a', '-p', '-c', list, String(process.pid)], { stdio: 'ignore' });
  console.log(`On ${cores} of the machine's ${cpus().length} cores (taskset -c ${list})`);
}
if (slow) console.log(`The pages' main threads slowed ${slow} times (Emulation.setCPUThrottlingRate) for the work per move`);
const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];
const kb = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
const benchCommand = process.env.BENCH ?? 'bench 5';
const benchNodes = signature[benchCommand];

const onlyMoves = process.env.ONLY === 'moves';
if (!onlyMoves) {
console.log('The files of the page (size; the gzip and brotli copies the server sends):');
const root = join(here, 'dist');
const size = (path) => (existsSync(path) ? statSync(path).size : NaN);
const files = ['index.html', 'app.js', 'app.css', ...readdirSync(join(root, 'engine'))
  .filter((f) => !/\.(gz|br)$/.test(f) && f !== 'package.json').map((f) => `engine/${f}`)];
for (const file of files) {
  const path = join(root, file);
  console.log(`  ${file.padEnd(28)} ${kb(size(path)).padStart(10)} ${kb(size(path + '.gz')).padStart(10)} ${kb(size(path + '.br')).padStart(10)}`);
}

}

const session = await startBrowser();
try {
  await workPerMove(session);
  if (onlyMoves) process.exit(0);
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

// A game of plies moves as the page keeps it in the browser (saved.js's
// record), opened at its end in mode: the page starts on it without an import.
function savedRecord(ucis, mode) {
  const id = `bench${ucis.length}${mode}`;
  const nodes = ucis.map((uci, i) => [i, uci, i % 2 ? 'engine' : 'person', 0, [], [], []]);
  return {
    id,
    record: { version: 1, id, name: 'bench', named: true, created: 0, updated: 0, start: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
      rootComments: [], nodes, node: nodes.length, mode, evals: {}, marks: {}, tags: null, result: null },
  };
}

// Watches the move list: every change of its number of moves, when it came
// and when the frame with it was painted; and the time stamps of the
// presses and keys (the input's own time, before any handler ran).
function watchList() {
  // done(time, frame) once the frame that shows the page's latest change
  // has been drawn (frame: the time it began, its animation callbacks' time
  // stamp). A loop of animation callbacks of its own, each asked for at the
  // start of the frame before, runs first in every frame; a message it posts
  // is taken after that frame's own work (style, layout, paint) and before
  // whatever the page put off until after the frame (its own messages posted
  // from later callbacks), which would count as the frame's time else.
  const waiting = [];
  const tick = (frame) => {
    requestAnimationFrame(tick);
    const done = waiting.splice(0);
    if (done.length === 0) return;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const time = performance.now();
      for (const call of done) call(time, frame);
    };
    channel.port2.postMessage(null);
  };
  requestAnimationFrame(tick);
  window.whenPainted = (done) => waiting.push(done);
  window.listChanges = [];
  window.downs = [];
  window.keys = [];
  document.addEventListener('mousedown', (event) => window.downs.push(event.timeStamp), true);
  document.addEventListener('keydown', (event) => window.keys.push(event.timeStamp), true);
  const list = document.getElementById('moves');
  let count = list.querySelectorAll('button').length;
  new MutationObserver(() => {
    const now = list.querySelectorAll('button').length;
    if (now === count) return;
    count = now;
    const change = { count: now, at: performance.now(), drawn: null, frame: null };
    window.listChanges.push(change);
    window.whenPainted((time, frame) => Object.assign(change, { drawn: time, frame }));
  }).observe(list, { childList: true, subtree: true });
}

// Before a step by a key in analysis: window.stepped becomes the time from
// the key to the frame painted with the board's new position.
function watchStep() {
  const board = document.getElementById('board');
  const before = board.dataset.ply;
  const keys = window.keys.length;
  window.stepped = null;
  const watch = new MutationObserver(() => {
    if (board.dataset.ply === before) return;
    watch.disconnect();
    window.whenPainted((time, frame) => { window.stepped = [time - window.keys[keys], frame - window.keys[keys]]; });
  });
  watch.observe(board, { attributes: true });
}

async function step(page, key) {
  await page.evaluate(watchStep);
  await page.keyboard.press(key);
  await page.waitForFunction(() => window.stepped !== null);
  return page.evaluate(() => window.stepped);
}

function legalMoves(ucis) {
  const chess = new Chess();
  for (const uci of ucis) chess.move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] });
  return chess.moves({ verbose: true }).filter((m) => !m.promotion).map((m) => [m.from, m.to]);
}

async function workPerMove(session) {
  const samples = Math.max(5, runs * 2);
  const rows = [];
  for (const plies of [2, 300]) {
    const ucis = randomGame(plies, 35);
    const figures = { plies };
    for (const mode of ['analysis', 'play']) {
      const { id, record } = savedRecord(ucis, mode);
      const context = await session.browser.newContext({ viewport: { width: 1366, height: 900 } });
      await context.addInitScript(([key, value, open]) => {
        if (!sessionStorage.getItem('bench-set')) {
          localStorage.setItem(key, value);
          localStorage.setItem('tarnwick.open', open);
          sessionStorage.setItem('bench-set', '1');
        }
      }, [`tarnwick.game.${id}`, JSON.stringify(record), JSON.stringify(id)]);
      await context.addInitScript(logEngineLines);
      const page = await context.newPage();
      await page.goto(session.url);
      await waitForEngine(page);
      await page.waitForFunction((n) => document.querySelectorAll('#moves button.move').length === n, plies);
      if (slow) await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: slow });
      await page.evaluate(watchList);
      const moves = legalMoves(ucis);
      if (mode === 'analysis') {
        const steps = [];
        for (let i = 0; i < samples; i++) steps.push(await step(page, i % 2 ? 'ArrowRight' : 'ArrowLeft'));
        figures.step = steps;
        const made = [];
        for (let i = 0; i < samples; i++) {
          const [from, to] = moves[i % moves.length];
          const before = await page.evaluate(() => window.listChanges.length);
          await clickMove(page, from, to);
          await page.waitForFunction((n) => window.listChanges.length > n && window.listChanges.at(-1).drawn !== null, before);
          made.push(await page.evaluate(() => [window.listChanges.at(-1).drawn - window.downs.at(-1), window.listChanges.at(-1).frame - window.downs.at(-1)]));
          // Undone, so that each move is a new one at the end of the game, however many samples.
          await page.keyboard.press('Control+z');
          await page.waitForFunction((n) => document.querySelectorAll('#moves button.move').length === n, plies);
        }
        figures.analysisMove = made;
      } else {
        await page.selectOption('#level', '1');
        const sent = [];
        const shown = [];
        const replies = [];
        for (let i = 0; i < samples; i++) {
          const [from, to] = moves[i % moves.length];
          const before = await page.evaluate(() => window.engineLog.length);
          await clickMove(page, from, to);
          await page.waitForFunction((n) => document.querySelectorAll('#moves button.move').length === n && document.body.dataset.engine === 'idle' &&
            window.listChanges.at(-1)?.count !== undefined && window.listChanges.at(-1).drawn !== null, plies + 2);
          const [log, times, changes, downs] = await page.evaluate(() => [window.engineLog, window.engineTimes, window.listChanges, window.downs]);
          const mine = changes.find((c) => c.count === plies + 1 && c.at >= downs.at(-1));
          shown.push([mine.drawn - downs.at(-1), mine.frame - downs.at(-1)]);
          const position = log.findIndex((l, k) => k >= before && l.startsWith('> position'));
          const answer = log.findIndex((l, k) => k >= before && l.startsWith('< bestmove'));
          sent.push(times[position] - downs.at(-1));
          replies.push([changes.at(-1).drawn - times[answer], changes.at(-1).frame - times[answer]]);
          await page.click('#take-back');
          await page.waitForFunction((n) => document.querySelectorAll('#moves button.move').length === n && document.body.dataset.engine === 'idle', plies);
        }
        figures.playSent = sent;
        figures.playShown = shown;
        figures.reply = replies;
      }
      await context.close();
    }
    rows.push(figures);
  }
  // [ms, the frame's start after the input (the key, the click, the engine's answer)]: "next frame" counts those shown in
  // the first frame to begin after the input (at 60 Hz).
  const ms = (values) => {
    const times = values.map((v) => v[0] ?? v);
    const next = values.filter((v) => Array.isArray(v) && v[1] <= 1000 / 60).length;
    // The frame's own part: from its start to its end, without the wait for it.
    const work = Array.isArray(values[0]) ? `, next frame ${next}/${values.length}, in the frame ${median(values.map((v) => v[0] - v[1])).toFixed(1)} ms` : '';
    return `${median(times).toFixed(1)} ms (max ${Math.max(...times).toFixed(1)}${work})`;
  };
  console.log(`The page's work for one move (median of ${samples}, from the key or the click to the frame painted):`);
  for (const f of rows) {
    console.log(`  game of ${String(f.plies).padStart(3)} plies: step ${ms(f.step)}; board move in analysis ${ms(f.analysisMove)}; ` +
      `in play: move to the list painted ${ms(f.playShown)}, to the position sent ${ms(f.playSent)}, engine's reply to the list painted ${ms(f.reply)}`);
  }
}
