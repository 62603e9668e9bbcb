// The engine in its Web Worker, seen as a UCI client: one command line per
// message out, one output line per message back.
//
// The engine answers every "go" with exactly one "bestmove", and the lines it
// writes come in the order of the commands, so the searches waiting for an
// answer form a queue: every line between a "go" and its "bestmove" belongs to
// the oldest search still waiting. Likewise every "book" is followed by an
// "isready": its lines are those before that "readyok", and the book
// requests waiting for theirs form a queue too.
import { parseBookLine, playedFromBook } from './book.js';

export class EngineClient {
  // worker: the address of tarnwick-worker.js, or a Worker already started
  // from it (failure set on it if it failed before this client listened).
  constructor(worker) {
    this.worker = typeof worker === 'string' ? new Worker(worker) : worker;
    this.searches = [];      // waiting for their bestmove, oldest first
    this.waiters = [];       // { match(line), resolve } for uciok, readyok and the like
    this.idle = [];          // resolved when no search is left
    this.bookRequests = [];  // { moves } waiting for the readyok after their "book", oldest first
    this.ownBook = true;     // the option as last sent (the engine's default)
    this.listeners = new Set();
    this.worker.onmessage = (event) => this.receive(String(event.data));
    this.worker.onerror = (event) => {
      const text = `engine worker failed: ${event.message || 'could not load'}`;
      for (const listener of this.listeners) listener(text, { error: true });
    };
    this.failure = this.worker.failure ?? null;
  }

  send(command) {
    this.worker.postMessage(command);
  }

  // Every line the engine writes, for a log or a test.
  onLine(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  receive(line) {
    for (const listener of this.listeners) listener(line, {});
    const search = this.searches[0];
    if (line.startsWith('bestmove')) {
      if (!search) return;
      this.searches.shift();
      const [, move, , ponder] = line.split(/\s+/);
      const book = playedFromBook({ ownBook: search.ownBook, goCommand: search.goCommand, listed: search.listed, move });
      search.resolve({ move, ponder, book, lastInfo: search.lastInfo });
      if (this.searches.length === 0) this.idleWaiters();
      return;
    }
    if (search && line.startsWith('info ') && !line.startsWith('info string')) {
      const info = parseInfo(line);
      if (info.pv) search.lastInfo = info;
      search.onInfo?.(info);
    }
    const bookMove = this.bookRequests.length ? parseBookLine(line) : null;
    if (bookMove) {
      this.bookRequests[0].moves.push(bookMove);
      return;
    }
    const index = this.waiters.findIndex((w) => w.match(line));
    if (index >= 0) this.waiters.splice(index, 1)[0].resolve(line);
  }

  // The next line that satisfies match.
  waitFor(match) {
    return new Promise((resolve) => this.waiters.push({ match, resolve }));
  }

  async start() {
    const ok = this.waitFor((line) => line === 'uciok');
    this.send('uci');
    await ok;
    await this.ready();
  }

  async ready() {
    const ok = this.waitFor((line) => line === 'readyok');
    this.send('isready');
    await ok;
  }

  setOption(name, value) {
    if (name === 'OwnBook') this.ownBook = value === 'true';
    this.send(`setoption name ${name} value ${value}`);
  }

  // Sets up the position and asks for its book moves; done(moves) is called
  // with [{ uci, lines }] ([] out of the book) as soon as the answer is in,
  // before any later line is taken in. A search running then is stopped by
  // the position command.
  requestBook(positionCommand, done) {
    const request = { moves: [] };
    this.bookRequests.push(request);
    this.waiters.push({
      match: (line) => line === 'readyok',
      resolve: () => {
        this.bookRequests.shift();
        done(request.moves);
      },
    });
    this.send(positionCommand);
    this.send('book');
    this.send('isready');
  }

  // The book moves of a position, as a promise (see requestBook).
  lookUpBook(positionCommand) {
    return new Promise((resolve) => this.requestBook(positionCommand, resolve));
  }

  // Sets up the position, asks for its book moves (onBook([{ uci, lines }])
  // before any report) and starts a search; resolves with
  // { move, ponder, book, lastInfo } at its bestmove, book telling whether
  // the move came out of the engine's book (see playedFromBook).
  search(positionCommand, goCommand, onInfo, onBook) {
    return new Promise((resolve) => {
      const search = { resolve, onInfo, lastInfo: null, listed: null, ownBook: this.ownBook, goCommand };
      this.searches.push(search);
      this.requestBook(positionCommand, (moves) => {
        search.listed = moves;
        onBook?.(moves);
      });
      this.send(goCommand);
    });
  }

  get searching() {
    return this.searches.length > 0;
  }

  // Stops whatever is searching and resolves once every answer is in.
  stop() {
    if (!this.searching) return Promise.resolve();
    const done = new Promise((resolve) => this.idle.push(resolve));
    this.send('stop');
    return done;
  }

  idleWaiters() {
    const waiting = this.idle.splice(0);
    for (const resolve of waiting) resolve();
  }
}

// The fields of an "info" line: depth, seldepth, nodes, nps, currmove,
// score ({ cp } or { mate }, from the side to move) and pv (UCI moves).
export function parseInfo(line) {
  const words = line.trim().split(/\s+/);
  const info = {};
  for (let i = 1; i < words.length; i++) {
    const word = words[i];
    switch (word) {
      case 'depth':
      case 'seldepth':
      case 'nodes':
      case 'nps':
      case 'currmovenumber':
        info[word] = Number(words[++i]);
        break;
      case 'currmove':
        info.currmove = words[++i];
        break;
      case 'score': {
        const kind = words[++i];
        const value = Number(words[++i]);
        info.score = kind === 'mate' ? { mate: value } : { cp: value };
        break;
      }
      case 'pv':
        info.pv = words.slice(i + 1);
        i = words.length;
        break;
      default:
        break;
    }
  }
  return info;
}
