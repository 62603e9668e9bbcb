// Checks that the web build computes exactly what the native engine computes:
// both get the same commands, step by step, and every line they write must be
// the same, but for the figures that measure time (time, nps).
//
//   node web/engine/node-check.mjs NATIVE_ENGINE WORKER_SCRIPT
//
// WORKER_SCRIPT is tarnwick-worker.js beside the module's files (as
// scripts/web-engine puts them in web/dist/engine/). It runs in a node worker
// thread dressed as a browser's Web Worker, so that the check goes through the
// very script the page uses. TARNWICK_WEB_SINGLE=1 checks the build without
// threads, which the script runs where a page has no shared memory. When the module has the opening book
// (tarnwick.data), the native engine must find Tarnwick.bok in the current
// directory. Exits with 1 when a step differs, 2 on a timeout or a crash.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { Worker } from 'node:worker_threads';

const StepTimeoutMs = 600000;

// Each step: the commands, then the line that ends the engine's answer.
const Steps = [
  { commands: ['uci'], until: /^uciok$/ },
  { commands: ['isready'], until: /^readyok$/ },
  { commands: ['bench 5'], until: /^\d+ nodes \d+ nps$/ },
  // Castling, en passant, promotions and pins: the generator and make-move.
  {
    commands: ['position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1', 'perft 3'],
    until: /^Nodes searched: /,
  },
  // Pins and checks along ranks, files and both diagonals, toward higher and
  // lower squares (the attack test's rays), an en passant capture that would
  // uncover a check, promotions with check.
  { commands: ['position fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1', 'perft 5'], until: /^Nodes searched: / },
  {
    commands: ['position fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1', 'perft 4'],
    until: /^Nodes searched: /,
  },
  { commands: ['position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5', 'd', 'eval'], until: /^Evaluation: / },
  // The most memory the Hash option takes: the new table is made beside the
  // old one, so the web build must grow to both. Short of it the engine would
  // say so in an "info string".
  { commands: ['setoption name Hash value 512', 'setoption name Hash value 512', 'isready'], until: /^readyok$/ },
  // The keys are the same constants in both engines, so the searches should
  // match to the node. Should a difference come, it is searched again after
  // a new (empty) table, and counts when it comes back each time.
  {
    commands: ['setoption name OwnBook value false', 'position startpos moves e2e4', 'go depth 6'],
    until: /^bestmove /,
    newKeys: ['setoption name Hash value 512'],
  },
  // With the book in the build, the engine must find it in its working
  // directory: a move of a game (a clock) answered at once, without a search.
  // Which line of the book it draws is left to chance, and with it the move,
  // its count of lines and its score.
  {
    commands: ['setoption name OwnBook value true', 'position startpos', 'go wtime 60000 btime 60000'],
    until: /^bestmove /,
    withBook: true,
    mask: (line) =>
      line
        .replace(/^bestmove \S+$/, 'bestmove (from the book)')
        .replace(/^info string book move .*$/, 'info string book move (from the book)')
        .replace(/^info depth 0 (.*) score cp -?\d+ pv \S+$/, 'info depth 0 $1 score cp # pv (from the book)'),
  },
  // The book's moves and their counts, as the page's explorer asks for them.
  { commands: ['position startpos moves e2e4 e7e5', 'book', 'isready'], until: /^readyok$/, withBook: true },
  { commands: ['isready'], until: /^readyok$/ },
];

// Masks what differs from run to run: times, speeds and the position key
// (drawn from the clock).
function Normalize(line) {
  return line
    .replace(/\b(time|nps) \d+/g, '$1 #')
    .replace(/^(Total time \(ms\) :|Nodes\/second    :) \d+$/, '$1 #')
    .replace(/^\d+ nodes \d+ nps$/, (text) => text.replace(/ \d+ nps$/, ' # nps'))
    .replace(/^Key: .*/, 'Key: #');
}

// An engine seen through its lines: send() a command, next() awaits the next line.
class Transcript {
  constructor(name) {
    this.name = name;
    this.lines = [];
    this.read = 0;
    this.wake = null;
    this.failure = null;
  }
  push(line) {
    this.lines.push(line);
    this.wake?.();
  }
  fail(why) {
    this.failure ??= `${this.name}: ${why}`;
    this.wake?.();
  }
  async next() {
    const deadline = Date.now() + StepTimeoutMs;
    while (this.read === this.lines.length) {
      if (this.failure) throw new Error(this.failure);
      if (Date.now() > deadline) throw new Error(`${this.name}: no answer within ${StepTimeoutMs / 1000} s`);
      await new Promise((wake) => {
        this.wake = wake;
        setTimeout(wake, 1000);
      });
      this.wake = null;
    }
    return this.lines[this.read++];
  }
  // The lines of one step's answer, up to and with the one that ends it.
  async answer(until) {
    const lines = [];
    for (;;) {
      const line = await this.next();
      lines.push(line);
      if (until.test(line)) return lines;
    }
  }
}

function StartNative(path) {
  const transcript = new Transcript('native');
  const child = spawn(path, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  let partial = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (text) => {
    const parts = (partial + text).split('\n');
    partial = parts.pop();
    for (const line of parts) transcript.push(line);
  });
  child.on('error', (error) => transcript.fail(error.message));
  child.on('exit', (code) => transcript.fail(`exited (${code})`));
  transcript.send = (command) => child.stdin.write(command + '\n');
  transcript.close = () => child.kill();
  return transcript;
}

// What a browser's worker has and node's lacks, for tarnwick-worker.js: self,
// its location, postMessage and onmessage, importScripts. The module's own
// script then finds node (no importScripts left, no fetch of file paths) and
// reads its files and starts its threads the node way.
const WorkerDressing = `
const { parentPort, workerData } = require('node:worker_threads');
globalThis.self = globalThis;
self.location = { href: workerData.script };
// As a page without shared memory: the worker runs the build without threads.
if (workerData.single) self.crossOriginIsolated = false;
self.postMessage = (data) => parentPort.postMessage(data);
self.importScripts = (file) => {
  delete globalThis.importScripts;
  globalThis.TarnwickModule = require(file);
};
globalThis.fetch = undefined;
parentPort.on('message', (data) => self.onmessage({ data }));
(0, eval)(require('node:fs').readFileSync(workerData.script, 'utf8'));
`;

function StartWeb(script) {
  const transcript = new Transcript('web');
  const worker = new Worker(WorkerDressing, { eval: true, workerData: { script, single: process.env.TARNWICK_WEB_SINGLE === '1' } });
  worker.on('message', (line) => {
    if (typeof line !== 'string') transcript.fail(`posted a ${typeof line}, not a line`);
    else transcript.push(line);
  });
  worker.on('error', (error) => transcript.fail(error.stack || String(error)));
  worker.on('exit', (code) => transcript.fail(`worker exited (${code})`));
  transcript.send = (command) => worker.postMessage(command);
  transcript.close = () => worker.terminate();
  return transcript;
}

// A step's commands sent to each engine in turn (they share two cores with
// whatever else runs), and what the two answered, compared line by line.
async function RunStep(engines, step) {
  const answers = [];
  for (const engine of engines) {
    for (const command of step.commands) engine.send(command);
    answers.push(await engine.answer(step.until));
  }
  const [native, web] = answers.map((lines) => lines.map((line) => (step.mask ?? String)(Normalize(line))));
  return { answers, native, web, same: native.length === web.length && native.every((line, i) => line === web[i]) };
}

async function Main() {
  if (process.argv.length !== 4) {
    console.error('usage: node node-check.mjs NATIVE_ENGINE WORKER_SCRIPT');
    process.exit(2);
  }
  const engines = [StartNative(resolve(process.argv[2])), StartWeb(resolve(process.argv[3]))];
  let differences = 0;
  try {
    const withBook = existsSync(join(dirname(resolve(process.argv[3])), 'tarnwick.data'));
    for (const step of Steps.filter((step) => withBook || !step.withBook)) {
      let run = await RunStep(engines, step);
      for (let tries = 1; !run.same && step.newKeys && tries < 3; ++tries) {
        console.log(`again with new keys: ${step.commands.join(' / ')}`);
        for (const engine of engines) for (const command of step.newKeys) engine.send(command);
        run = await RunStep(engines, step);
      }
      const { answers, native, web, same } = run;
      console.log(`${same ? 'same     ' : 'DIFFERENT'}  ${step.commands.join(' / ')}  (${native.length} lines)`);
      if (!same) {
        ++differences;
        for (let i = 0; i < Math.max(native.length, web.length); ++i) {
          if (native[i] !== web[i]) console.log(`  native: ${native[i] ?? '(none)'}\n  web:    ${web[i] ?? '(none)'}`);
        }
      }
      if (step.commands[0].startsWith('bench')) {
        for (const [i, lines] of answers.entries())
          console.log(`  ${engines[i].name}: ${lines.filter((l) => /^Nodes/.test(l)).join(', ')}`);
      }
    }
    for (const engine of engines) engine.send('quit');
  } catch (error) {
    console.error(`FAILED: ${error.message}`);
    for (const engine of engines) engine.close();
    process.exit(2);
  }
  await new Promise((done) => setTimeout(done, 200));
  for (const engine of engines) engine.close();
  console.log(differences === 0 ? 'the web build computes as the native one' : `${differences} step(s) differ`);
  process.exit(differences === 0 ? 0 : 1);
}

Main();
