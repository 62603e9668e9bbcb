// Tarnwick in a Web Worker, speaking UCI through messages.
//
//   const engine = new Worker('engine/tarnwick-worker.js');
//   engine.onmessage = (event) => console.log(event.data);  // 'id name Tarnwick ...', ..., 'uciok'
//   engine.postMessage('uci');
//
// The protocol is the engine's standard input and output, one line per message:
//
// - Page to worker: a string, one command line, exactly as a GUI would write it
//   to the engine's standard input (no line feed needed). A string holding
//   several lines (LF or CR LF between them) counts as that many commands.
// - Worker to page: a string for every line the engine writes, without its line
//   feed, in the order written: the same lines as on standard output (empty
//   lines included, as "perft" writes one). Nothing else is ever posted.
// - Commands may be posted at once: those that come while the engine is still
//   loading are kept and handed over in order. "uci" answered by "uciok" (or
//   "isready" by "readyok") tells that it runs.
// - After "quit" the engine reads no more commands; terminate() the worker to
//   free its memory (terminating it at any time is safe).
// - When the engine cannot start, the worker throws: the page sees the
//   worker's "error" event.
//
// What the page must provide:
// - This script beside the files of the builds (scripts/web-engine copies them
//   together): tarnwick.js, tarnwick.wasm, tarnwick.worker.js (the engine with
//   threads), tarnwick-single.js and tarnwick-single.wasm (without threads)
//   and, when the builds had an opening book, tarnwick.data (Tarnwick.bok in
//   the engine's working directory).
// - Best, a cross-origin isolated page: the engine's threads share memory,
//   which browsers allow only when the page comes with the headers
//   "Cross-Origin-Opener-Policy: same-origin" and
//   "Cross-Origin-Embedder-Policy: require-corp" (and these files from the
//   same origin), sent by the host or added by a service worker (the page's
//   sw.js). Elsewhere the engine without threads runs: it computes the same,
//   somewhat slower, and its search looks for "stop" every 20 ms. Serving .wasm as application/wasm lets the browser compile it
//   while it loads.
'use strict';

// This script's folder: the module's other files are found there.
const EngineFolder = self.location.href.replace(/[?#].*$/, '').replace(/[^/]*$/, '');

// Threads where the browser gives shared memory (in node, always).
const Build = self.crossOriginIsolated === false ? 'tarnwick-single' : 'tarnwick';
importScripts(EngineFolder + Build + '.js');  // defines TarnwickModule

let Engine = null;      // the running module, once loaded
const Waiting = [];     // command lines that came before it

// Command(): hands one line to the engine's input queue (Util.cpp, ReadLine).
function Command(line) {
  Engine.ccall('tarnwick_command', null, ['string'], [line]);
}

self.onmessage = (event) => {
  for (const line of String(event.data).split(/\r?\n/)) {
    if (Engine) Command(line);
    else Waiting.push(line);
  }
};

// A failure of the start must reach the page as an error event, which a
// rejected promise in a worker does not raise.
function Fail(error) {
  setTimeout(() => {
    throw error instanceof Error ? error : new Error(String(error));
  });
}

TarnwickModule({
  // The module's files sit beside this script; both builds read the one
  // opening book. The threads load tarnwick.js too, whose address the module
  // cannot tell from inside a worker.
  locateFile: (file) => EngineFolder + (file.endsWith('.data') ? 'tarnwick.data' : file),
  mainScriptUrlOrBlob: EngineFolder + Build + '.js',
  print: (line) => self.postMessage(line),
  printErr: (line) => console.warn(line),
}).then((module) => {
  Engine = module;
  for (const line of Waiting.splice(0)) Command(line);
}, Fail);
