// The page's controller: one state object, the actions that change it, and
// one render that shows it (present.js works out what to show, view.js draws
// it). Actions run one at a time, in the order they came; every search goes
// through startSearch() and ends either in its answer or in cancelSearch().
import { flagged, goTimes, newClock, press, stop, timeControl, untilChange } from './clock.js';
import { EngineClient } from './engine-client.js';
import { Game, START_FEN, checkFen, whiteScore } from './game.js';
import { keepOffline, prepareHost } from './host.js';
import { gameFromPgn } from './pgn.js';
import { finalCp, reviewGame, whiteCp } from './review.js';
import { DEFAULT_LEVEL, goCommand } from './levels.js';
import { gameEnd, personMayMove, present, shownPly, thinkingFrom } from './present.js';
import { endOnTime, mayAbort, moveNews, takesDraw } from './present-play.js';
import { MOVE_ANIMATION_MS, View } from './view.js';
import { describePosition } from './words.js';

const WORKER_URL = 'engine/tarnwick-worker.js';

const state = {
  engine: 'loading',   // 'loading', 'ready' or 'failed'
  loading: null,       // what the page does while the engine is not there yet
  engineNote: null,    // how the engine runs, when not as well as it could
  failure: null,       // what the person is told when the engine cannot run
  game: new Game(),
  person: 'w',
  orientation: 'w',
  movetime: 1000,      // the engine's time for a move without a clock, in ms
  level: DEFAULT_LEVEL, // the engine's strength (levels.js)
  timeControl: 'none', // the clock of the next game (clock.js, TIME_CONTROLS), custom: { minutes, increment }
  custom: { minutes: 10, increment: 5 },
  clock: null,         // the game's clock (clock.js), when it has one
  now: 0,              // performance.now() at the last render, for the clocks
  ended: null,         // an end of the game the board does not show: { result, reason } (time, resignation, agreement, abort)
  engineCp: null,      // the engine's score for itself after its last search, in cp (mates far beyond any)
  news: null,          // the latest thing to announce and sound: { id, text, sound }
  mode: 'play',        // or 'analysis'
  shown: 0,            // the ply on the board in analysis
  back: null,          // in play, the earlier ply the person looks back at (null: the latest)
  search: null,        // the one search whose answer counts: { kind: 'move'|'analysis', ply, started }
  thinking: {},        // what that search reported (texts: depth, score, line, nodes, speed, note)
  note: null,          // a message for the status line, until the next action
  fenError: null,
  pgn: null,           // the game as PGN once the person asked for it
  promotion: null,     // { from, to } while the person picks the piece
  book: null,          // the engine's book moves for one position: { position (its command), moves: [{ uci, lines }] }
  // Analysis and review.
  evals: [],           // per ply, what the engine last said of that position: { cp (White's side), text, best (UCI) }
  showBar: true,       // the evaluation bar beside the board
  showArrow: true,     // the engine's best move as an arrow on the board
  reviewTime: 1000,    // the time per position of a review, in ms
  reviewing: null,     // while a review runs: { next (ply searched now), total, movetime }
  review: null,        // the finished review of the game as it is: { marks, counts } (review.js)
  tags: null,          // the tags of an imported game
  importError: null,
  help: false,         // the help panel is open
  description: null,   // the position shown in words, once asked for
  panel: 'game',       // on a phone, the panel under the board: first the game's choices
};

// The page's settings kept from one visit to the next.
const KEPT = { sound: true, figurines: false, theme: 'system' };
function kept() {
  const settings = { ...KEPT };
  try {
    Object.assign(settings, JSON.parse(localStorage.getItem('tarnwick-settings')) ?? {});
  } catch {
    // Storage blocked or spoilt: the defaults.
  }
  return settings;
}
function keep(name, value) {
  try {
    localStorage.setItem('tarnwick-settings', JSON.stringify({ ...kept(), [name]: value }));
  } catch {
    // Storage blocked: the setting holds for this visit.
  }
}
Object.assign(state, kept());

let engine = null;
let view = null;

function render() {
  state.now = performance.now();
  view.render(present(state));
  watchClock();
}

// While a clock runs: the clocks are drawn again when their figures change,
// and a flag fall ends the game.
let clockTimer = null;
function watchClock() {
  clearTimeout(clockTimer);
  const wait = gameEnd(state) ? null : untilChange(state.clock, performance.now());
  if (wait === null) return;
  clockTimer = setTimeout(() => {
    if (flagged(state.clock, performance.now())) act(checkFlag);
    else render();
  }, wait + 1);
}

// Ends the game when the side to move has run out of time.
async function checkFlag() {
  const side = flagged(state.clock, performance.now());
  if (side && !gameEnd(state)) await endGame(endOnTime(state.game, side));
}

// The game ends other than on the board: the engine stops, so do the clocks.
async function endGame(ended) {
  await cancelSearch();
  state.ended = ended;
  if (state.clock) state.clock = stop(state.clock, performance.now());
  announce(ended.reason, 'end');
}

let newsId = 0;
function announce(text, sound) {
  state.news = { id: ++newsId, text, sound };
}

// A move was played: the clock of its side stops, the other's starts (the
// person's only once the engine's move has been drawn), and it is announced.
function moved(by) {
  const { game } = state;
  const move = game.moves.at(-1);
  if (state.clock) state.clock = press(state.clock, move.colour, performance.now(), by === 'engine' ? MOVE_ANIMATION_MS : 0);
  const end = game.outcome();
  if (end && state.clock) state.clock = stop(state.clock, performance.now());
  const news = moveNews(move, end);
  announce(news.text, news.sound);
}

// Runs change() after the actions before it have finished, then renders.
// Resolves with what change() returns.
let queue = Promise.resolve();
function act(change) {
  const done = queue.then(() => {
    state.note = null;
    return change();
  });
  queue = done.then(render, (error) => {
    state.note = `Something went wrong: ${error.message}`;
    render();
  });
  return done;
}

function startSearch(kind, ply, goCommand) {
  const search = { kind, ply, started: performance.now(), cp: null };
  state.search = search;
  state.thinking = {};
  const position = state.game.positionCommand(ply);
  const answer = engine.search(position, goCommand, (info) => {
    if (state.search !== search) return;
    state.thinking = thinkingFrom(state.thinking, info, state.game, ply, performance.now() - search.started);
    if (info.score) search.cp = info.score.mate !== undefined ? Math.sign(info.score.mate) * 100000 : info.score.cp;
    if (info.score && info.pv?.length) {
      const turn = state.game.turnAt(ply);
      state.evals[ply] = { cp: whiteCp(info.score, turn), text: whiteScore(info.score, turn), best: info.pv[0] };
    }
    render();
  }, (moves) => {
    state.book = { position, moves };
    render();
  });
  answer.then((result) => act(() => {
    if (state.search !== search) return;  // cancelled: the answer no longer matters
    state.search = null;
    if (search.kind === 'move') return engineMoved(search, result);
    if (search.kind === 'review') {
      state.reviewing.next += 1;
      continueGame();
    }
  }));
}

// Drops the running search's answer and waits until the engine has given it.
// A review is a chain of searches: it ends with the one running.
async function cancelSearch() {
  state.search = null;
  state.reviewing = null;
  if (engine?.searching) await engine.stop();
}

// After any change: the engine moves, analyses, or waits for the person.
// A search asks for the book moves of its position itself; otherwise they
// are looked up here, for the explorer.
function continueGame() {
  if (state.engine !== 'ready') return;
  const { game } = state;
  if (state.reviewing) reviewNext();
  if (state.reviewing) return;
  if (state.mode === 'analysis') analyse();
  else if (!gameEnd(state) && game.turn !== state.person) {
    const times = state.clock ? goTimes(state.clock, performance.now()) : null;
    startSearch('move', game.length, goCommand(state.level, { movetime: state.movetime, times }));
  }
  if (!state.search) lookUpBook(shownPly(state));
}

// The book moves of the position after ply moves, unless they are known.
// Only while no search runs: the position command would stop it.
function lookUpBook(ply) {
  const position = state.game.positionCommand(ply);
  if (state.book?.position === position || !position.startsWith('position startpos')) return;
  engine.lookUpBook(position).then((moves) => act(() => {
    state.book = { position, moves };
  }));
}

function engineMoved(search, { move, book }) {
  const { game } = state;
  const san = game.lineToSan(search.ply, [move]);
  if (flagged(state.clock, performance.now())) return checkFlag();
  if (!game.playUci(move, 'engine', book)) {
    state.note = `The engine answered ${move}, which is not a legal move here.`;
    return;
  }
  state.engineCp = book ? null : search.cp;
  moved('engine');
  movesChanged(game.length - 1);
  if (book) state.thinking = { note: `Book move ${san}` };
  continueGame();
}

// In analysis: the position shown is searched until the next step or stop.
function analyse() {
  const { game, shown } = state;
  state.thinking = {};
  // Mate or stalemate: nothing to search, and the engine would wait for "stop" with nothing to say.
  if (!game.hasMovesAt(shown)) {
    state.thinking = { note: new Game(game.fenAt(shown)).outcome().reason };
    state.evals[shown] = finalEval(shown);
  } else startSearch('analysis', shown, 'go infinite');
}

// The score of a position with no legal move: mate or stalemate.
function finalEval(ply) {
  const { game } = state;
  const cp = finalCp(game.inCheckAt(ply), game.turnAt(ply));
  return { cp, text: cp > 0 ? '1-0' : cp < 0 ? '0-1' : '\u00bd-\u00bd', best: null };
}

// The review searches each position of the game in turn, from the start, for
// the same time; then it marks the moves (and continueGame() goes on).
function reviewNext() {
  const { game } = state;
  const review = state.reviewing;
  while (review.next <= game.length && !game.hasMovesAt(review.next)) {
    state.evals[review.next] = finalEval(review.next);
    review.next += 1;
  }
  if (review.next <= game.length) return startSearch('review', review.next, `go movetime ${review.movetime}`);
  state.reviewing = null;
  const cps = state.evals.slice(0, game.length + 1).map((e) => e.cp);
  state.review = reviewGame(cps, [null, ...game.moves.map((m) => m.colour)]);
}

// The moves after the first kept ones changed: what was known of the later
// positions no longer holds, nor does a review of the game.
function movesChanged(kept) {
  state.evals.length = Math.min(state.evals.length, kept + 1);
  state.review = null;
}

// A move picked in the book explorer: played as the person's move in a game,
// and in analysis from the position shown.
async function playBookMove(uci) {
  const [from, to, promotion] = [uci.slice(0, 2), uci.slice(2, 4), uci[4]];
  if (state.mode !== 'analysis') {
    if (personMayMove(state)) playPerson(from, to, promotion);
    return;
  }
  return playFromShown(uci, 'person');
}

// In analysis, a move from the position shown: the game's own next move is
// stepped to; another one replaces the rest of the game.
async function playFromShown(uci, by) {
  const { game } = state;
  if (game.moves[state.shown]?.uci === uci) return stepTo(state.shown + 1);
  await cancelSearch();
  while (game.length > state.shown) game.undo();
  movesChanged(state.shown);
  if (!game.playUci(uci, by)) return;
  state.shown = game.length;
  state.note = `The game now goes on with ${game.moves.at(-1).san} from here.`;
  continueGame();
}

function playPerson(from, to, promotion) {
  if (!state.game.play(from, to, promotion, 'person')) return false;
  moved('person');
  movesChanged(state.game.length - 1);
  state.thinking = {};
  continueGame();
  return true;
}

async function replaceGame(game) {
  await cancelSearch();
  engine.send('ucinewgame');
  await engine.ready();
  state.game = game;
  state.shown = 0;
  state.back = null;
  state.ended = null;
  state.engineCp = null;
  state.news = null;
  const control = timeControl(state.timeControl, state.custom);
  state.clock = control && !control.error ? newClock(control) : null;
  state.thinking = {};
  state.fenError = null;
  state.importError = null;
  state.tags = null;
  state.evals = [];
  state.review = null;
}

async function newGame(fen) {
  await replaceGame(new Game(fen));
  if (state.mode === 'analysis') setMode('play');
  continueGame();
}

function setMode(mode, ply = state.game.length) {
  state.mode = mode;
  state.shown = ply;
  state.back = null;
  // Analysis has no clock: the game on the clock is over by then (or was never on one).
  if (mode === 'analysis') state.clock = null;
  state.thinking = {};
  // The book would answer at once with no line to show; analysis wants the search.
  engine.setOption('OwnBook', mode === 'analysis' ? 'false' : 'true');
}

async function stepTo(ply) {
  const target = Math.max(0, Math.min(state.game.length, ply));
  // In play: a look back at the game, which goes on meanwhile.
  if (state.mode !== 'analysis') {
    state.back = target < state.game.length ? target : null;
    return;
  }
  if (target === state.shown) return;
  // A review goes on while the person looks through the game.
  if (state.reviewing) {
    state.shown = target;
    return;
  }
  await cancelSearch();
  state.shown = target;
  continueGame();
}

const commands = {
  'new-game': () => newGame(START_FEN),
  // Takes back the person's last move and the engine's reply to it (or the search for one).
  'take-back': async () => {
    const { game } = state;
    if (state.mode !== 'play' || state.clock || gameEnd(state) || !game.moves.some((m) => m.by === 'person')) return;
    await cancelSearch();
    state.back = null;
    while (game.moves.at(-1)?.by === 'engine') game.undo();
    game.undo();
    movesChanged(game.length);
    state.thinking = {};
    continueGame();
  },
  flip: () => {
    state.orientation = state.orientation === 'w' ? 'b' : 'w';
  },
  analyse: async () => {
    if (state.clock && !gameEnd(state)) return;  // a game on the clock is looked back at, not analysed
    await cancelSearch();
    state.back = null;
    setMode(state.mode === 'analysis' ? 'play' : 'analysis');
    continueGame();
  },
  first: () => stepTo(0),
  back: () => stepTo(shownPly(state) - 1),
  forward: () => stepTo(shownPly(state) + 1),
  last: () => stepTo(state.game.length),
  // Starts the review of the whole game, or cancels the one running.
  review: async () => {
    if (state.reviewing) {
      await cancelSearch();
      state.note = 'Review cancelled.';
      return continueGame();
    }
    if (state.game.length === 0 || (state.clock && !gameEnd(state))) return;
    await cancelSearch();
    state.back = null;
    if (state.mode !== 'analysis') setMode('analysis');
    state.review = null;
    state.reviewing = { next: 0, total: state.game.length + 1, movetime: state.reviewTime };
    continueGame();
  },
  // In analysis: the engine's best move in the position shown. When the
  // game went on differently, the moves after it give way to this one.
  'play-best': () => {
    if (state.mode !== 'analysis' || state.reviewing) return;
    const best = state.evals[state.shown]?.best;
    if (!best) {
      state.note = 'The engine has no best move for this position yet.';
      return;
    }
    return playFromShown(best, 'engine');
  },
  help: () => {
    state.help = !state.help;
  },
  // The position shown, in words, for those who do not see the board.
  describe: () => {
    const fen = state.game.fenAt(shownPly(state));
    state.description = { fen, text: describePosition(fen) };
  },
  resign: () => {
    if (state.mode !== 'play' || gameEnd(state) || !state.game.length) return;
    const winner = state.person === 'w' ? 'Black' : 'White';
    return endGame({ result: state.person === 'w' ? '0-1' : '1-0', reason: `You resigned. ${winner} wins.` });
  },
  'offer-draw': () => {
    if (state.mode !== 'play' || gameEnd(state)) return;
    if (takesDraw(state)) return endGame({ result: '1/2-1/2', reason: 'Draw agreed.' });
    state.note = 'Tarnwick declines the draw and plays on.';
  },
  abort: () => {
    if (state.mode !== 'play' || !mayAbort(state)) return;
    return endGame({ result: '*', reason: 'Game aborted.' });
  },
  'copy-pgn': async () => {
    const names = { [state.person]: 'You', [state.person === 'w' ? 'b' : 'w']: 'Tarnwick' };
    if (state.tags) Object.assign(names, { w: state.tags.White ?? '?', b: state.tags.Black ?? '?' });
    state.pgn = state.game.pgn({ white: names.w, black: names.b });
    render();
    try {
      await view.copy(state.pgn);
      state.note = 'The game is on the clipboard as PGN (and in the box below).';
    } catch {
      state.note = 'The browser did not allow copying: the PGN is selected in the box below, copy it from there.';
    }
  },
};

// What the person may do while the engine loads (or could not).
const WITHOUT_ENGINE = new Set(['flip', 'copy-pgn', 'help', 'describe']);

const actions = {
  command: (name) => act(() => (state.engine === 'ready' || WITHOUT_ENGINE.has(name) ? commands[name]?.() : undefined)),

  move: (from, to) => act(() => {
    if (flagged(state.clock, performance.now())) return checkFlag();
    if (!personMayMove(state)) return;
    if (state.game.isPromotion(from, to)) state.promotion = { from, to };
    else playPerson(from, to);
  }),

  promote: (piece) => act(() => {
    const { promotion } = state;
    state.promotion = null;
    if (promotion && piece) playPerson(promotion.from, promotion.to, piece);
  }),

  // A move typed in standard notation (Nf3) or as squares (g1f3, e7e8q).
  typedMove: (text) => act(() => {
    if (flagged(state.clock, performance.now())) return checkFlag().then(() => false);
    // A typed move is for the game, not for the earlier position looked at.
    const back = state.back;
    state.back = null;
    if (!personMayMove(state)) {
      state.back = back;
      state.note = state.mode === 'analysis' ? 'Stop the analysis to play a move.' : 'It is not your move now.';
      return false;
    }
    const move = state.game.parseMove(text);
    if (!move) {
      state.note = `"${text}" is not a legal move here.`;
      return false;
    }
    return playPerson(move.from, move.to, move.promotion);
  }),

  setUp: (text) => act(async () => {
    if (state.engine !== 'ready') return;
    const checked = checkFen(text);
    if (!checked.ok) {
      state.fenError = checked.error;
      state.note = 'The position was not set up: the FEN is not valid.';
      return;
    }
    await newGame(checked.fen);
  }),

  // A move picked in the list or on the graph: in play, a look back at it; in analysis, a step to it.
  pick: (ply) => act(() => (state.engine === 'ready' ? stepTo(ply) : undefined)),

  step: (delta) => act(() => stepTo(state.shown + delta)),

  bookMove: (uci) => act(() => (state.engine === 'ready' ? playBookMove(uci) : undefined)),

  colour: (colour) => act(async () => {
    state.person = colour;
    state.orientation = colour;
    if (state.mode !== 'play') return;
    await cancelSearch();
    continueGame();
  }),

  movetime: (ms) => act(() => {
    state.movetime = ms;
  }),

  // Takes effect at the engine's next search.
  level: (level) => act(() => {
    state.level = level;
  }),

  // The clock of the next game; of this one too while nobody has moved.
  timeControl: (id, custom) => act(() => {
    state.timeControl = id;
    if (custom) state.custom = custom;
    const control = timeControl(id, state.custom);
    if (control?.error) {
      state.note = control.error;
      return;
    }
    if (state.game.length === 0 && !gameEnd(state) && state.mode === 'play') state.clock = control ? newClock(control) : null;
    else state.note = 'The new clock starts with the next game.';
  }),

  // A game in PGN, pasted or from a file: analysis from its start.
  importPgn: (text) => act(async () => {
    if (state.engine !== 'ready') {
      state.note = 'The engine is not ready yet: import the game once it is.';
      return;
    }
    let imported;
    try {
      imported = gameFromPgn(text);
    } catch (error) {
      state.importError = error.message;
      state.note = 'The game was not imported.';
      return;
    }
    await replaceGame(imported.game);
    state.tags = imported.tags;
    state.clock = null;
    setMode('analysis', 0);
    continueGame();
  }),

  // The switches and choices of analysis (showBar, showArrow, reviewTime)
  // and of the page (sound, figurines, theme: kept for the next visit).
  option: (name, value) => act(() => {
    if (['showBar', 'showArrow', 'reviewTime', 'panel'].includes(name)) state[name] = value;
    if (name in KEPT) {
      state[name] = value;
      keep(name, value);
    }
  }),
};

async function start() {
  view = new View(actions);
  const { colour, movetime, custom, ...analysis } = view.choices();
  Object.assign(state, { person: colour, orientation: colour, movetime, custom, ...analysis });
  render();
  const host = await prepareHost((text) => {
    state.loading = text;
    render();
  });
  state.loading = null;
  state.engineNote = host.why ?? null;
  // The engine index.html started while the page loaded, where it could.
  engine = new EngineClient(host.isolated && self.tarnwickEngine ? self.tarnwickEngine : WORKER_URL);
  const failed = (text) => act(() => Object.assign(state, { engine: 'failed', failure: `The engine could not start (${text}).` }));
  engine.onLine((line, { error }) => {
    if (error) failed(line);
  });
  if (engine.failure) failed(`engine worker failed: ${engine.failure}`);
  await engine.start();
  await act(() => {
    state.engine = 'ready';
    continueGame();
  });
  keepOffline();
}

start().catch((error) => act(() => Object.assign(state, { engine: 'failed', failure: `The engine could not start: ${error.message}` })));
