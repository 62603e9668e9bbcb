// The page's controller: one state object, the actions that change it, and
// one render that shows it (present.js works out what to show, view.js draws
// it). Actions run one at a time, in the order they came; every search goes
// through startSearch() and ends either in its answer or in cancelSearch().
// The game is a move tree (tree.js); the board shows one node of it, and
// state.game is the line through that node.
import { flagged, goTimes, newClock, press, stop, timeControl, untilChange } from './clock.js';
import { editorOf, editPosition, fenOf } from './editor.js';
import { EngineClient } from './engine-client.js';
import { Game, START_FEN, checkFen, whiteScore } from './game.js';
import { keepOffline, prepareHost } from './host.js';
import { exercisesOf, verdictOf } from './lesson.js';
import { isGameLink, linkFragment } from './link.js';
import { linesGo, MAX_DEPTH } from './lines.js';
import { loadOpenings } from './openings.js';
import { splitPgn, treeFromPgn } from './pgn.js';
import { gameSummaries } from './games.js';
import { finalCp, reviewGame, whiteCp } from './review.js';
import { DEFAULT_LEVEL, goCommand } from './levels.js';
import { commentsWithShapes, commentsWithText, newHistory, preWithText, recorded, redone, toggledNag, undone } from './study.js';
import { boardMayMove, gameEnd, gameName, gamePgn, present, shownPly, thinkingFrom } from './present.js';
import { endOnTime, mayAbort, moveNews, takesDraw } from './present-play.js';
import * as saved from './saved.js';
import * as session from './session.js';
import {
  ROOT, addMove, deleteFrom, gameOfLine, lineThrough, mainLine, makeMain, moveCount, moveFrom, newTree, pathTo, promote, sibling, withNode,
} from './tree.js';
import { MOVE_ANIMATION_MS, View } from './view.js';
import { describePosition } from './words.js';

const WORKER_URL = 'engine/tarnwick-worker.js';

const firstTree = newTree(START_FEN);
const state = {
  engine: 'loading',   // 'loading', 'ready' or 'failed'
  loading: null,       // what the page does while the engine is not there yet
  engineNote: null,    // how the engine runs, when not as well as it could
  failure: null,       // what the person is told when the engine cannot run
  tree: firstTree,
  node: ROOT,          // the node shown (in play, the end of its line)
  game: gameOfLine(firstTree, [ROOT]),  // the line through it, as a Game (tree.js: gameOfLine)
  main: gameOfLine(firstTree, [ROOT]),  // the main line, for the review and the graph
  history: newHistory(), // the tree before each change, for Undo and Redo (study.js)
  gameId: saved.newGameId(),
  name: '',            // the game's name in the saved list, when the person gave one
  created: Date.now(),
  person: 'w',
  colourChoice: 'w',   // the colour chosen for the next game: 'w', 'b' or 'random'
  live: false,         // a game against the engine is being played (not one opened to study)
  confirming: null,    // 'resign' or 'abort' while the page asks whether the person means it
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
  shown: 0,            // the ply of the node shown in its line
  back: null,          // in play, the earlier ply of the game the person looks back at (null: the latest)
  search: null,        // the one search whose answer counts: { kind: 'move'|'analysis', ply, started }
  thinking: {},        // what that search reported (texts: depth, score, line, nodes, speed, note)
  note: null,          // a message for the status line, until the next action
  fenError: null,
  pgnOpen: false,      // the PGN box shows the game, once the person asked for it
  pgnCopied: 0,        // how many times it was copied (the box selects its text anew)
  link: null,          // the last link copied
  promotion: null,     // { from, to } while the person picks the piece
  book: null,          // the engine's book moves for one position: { position (its command), moves: [{ uci, lines }] }
  bookSeen: {},        // the book moves of the positions looked up lately, by position command
  // Analysis and review.
  evals: {},           // per node, what the engine last said of its position: { cp (White's side), text, best (UCI) }
  showBar: true,       // the evaluation bar beside the board
  showArrow: true,     // the engine's best move as an arrow on the board
  reviewTime: 1000,    // the time per position of a review, in ms
  reviewing: null,     // while a review runs: { game (the main line), next (ply searched now), total, movetime }
  review: null,        // the finished review: { marks: { node id: mark }, figures: { w, b } } (review.js)
  lines: 1,            // how many best lines analysis shows
  multi: null,         // their searches: { id (node), count, depth, found: [line], previous: [line] }
  tags: null,          // the tags of an imported game, [[name, value]] in their order
  result: null,        // its result as written after its moves
  importError: null,
  help: false,         // the help panel is open
  description: null,   // the position shown in words, once asked for: { fen, text }
  panel: 'game',       // on a phone, the panel under the board: first the game's choices
  openings: null,      // the table of opening names (openings.js), once loaded
  saved: [],           // the saved games (saved.js: listGames)
  renaming: null,      // the saved game whose name is being edited
  deletedSaved: null,  // the saved game deleted last, until brought back: { record, wasOpen }
  gameList: null,      // the games of a file of several: { games (pgn.js: splitPgn), summaries, saved: { index: id }, open }
  notice: null,        // a message that stays until the person closes it: a link refused, storage refused
  editor: null,        // the board editor's position while it is open (editor.js)
  lesson: null,        // after a review, a side's mistakes tried again: { side, items (move ids), at, node (the position), checking, verdict, revealed }
};

// The page's look and sound, kept from one visit to the next.
const KEPT = { sound: true, figurines: false, theme: 'system', showEngine: false, boardSize: null };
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
  renderQueued = false;
  state.now = performance.now();
  view.render(present(state));
  watchClock();
}

// The engine's reports come faster than a screen shows them: they are drawn
// once a frame, not once each.
let renderQueued = false;
function renderSoon() {
  if (renderQueued) return;
  renderQueued = true;
  requestAnimationFrame(() => {
    if (renderQueued) render();
  });
}

// While a clock runs: the clocks are drawn again when their figures change,
// and a flag fall ends the game.
let clockTimer = null;
function watchClock() {
  clearTimeout(clockTimer);
  const wait = gameEnd(state) ? null : untilChange(state.clock, performance.now());
  if (wait === null) return;
  clockTimer = setTimeout(() => {
    if (flagged(state.clock, performance.now())) act(checkFlag, false);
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
  state.confirming = null;
  state.ended = ended;
  if (state.clock) state.clock = stop(state.clock, performance.now());
  announce(ended.reason, 'end');
}

let newsId = 0;
function announce(text, sound) {
  state.news = { id: ++newsId, text, sound };
}

// A move was played at the end of the game: the clock of its side stops,
// the other's starts (the person's only once the engine's move has been
// drawn), and it is announced.
function moved(by) {
  const { game } = state;
  const move = game.moves.at(-1);
  if (state.clock) state.clock = press(state.clock, move.colour, performance.now(), by === 'engine' ? MOVE_ANIMATION_MS : 0);
  const end = game.outcome();
  if (end && state.clock) state.clock = stop(state.clock, performance.now());
  const news = moveNews(move, end);
  announce(news.text, news.sound);
}

// Runs change() after the actions before it have finished, then keeps the
// game and renders. Resolves with what change() returns. The status line's
// note lasts until the person's next action: an engine's answer (byPerson
// false) does not wipe it.
let queue = Promise.resolve();
let actsDrawn = 0;  // how many actions have been drawn, for the work put off until one is on the screen
function act(change, byPerson = true) {
  const done = queue.then(() => {
    if (byPerson) state.note = null;
    return change();
  });
  queue = done.then(() => {
    actsDrawn += 1;
    render();
    keepAfterDrawing();
  }, (error) => {
    state.note = `Something went wrong: ${error.message}`;
    render();
  });
  return done;
}

// Shows node id of tree (the tree the page has, unless a changed one):
// the line through it and the main line follow.
function show(id, tree = state.tree) {
  const changed = tree !== state.tree;
  // Every change of the tree may be undone (undo and redo put their own history back after).
  if (changed && state.tree) state.history = recorded(state.history, { tree: state.tree, node: state.node });
  state.tree = tree;
  state.node = id;
  // A step away from the position of a lesson ends it.
  if (state.lesson && id !== state.lesson.node) state.lesson = null;
  const line = lineThrough(tree, id);
  if (changed || String(state.game.ids) !== String(line)) state.game = gameOfLine(tree, line);
  if (changed) {
    const main = mainLine(tree);
    if (String(state.main.ids) !== String(main)) state.main = gameOfLine(tree, main);
  }
  state.shown = pathTo(tree, id).length - 1;
}

// A change of the tree's shape (show() keeps the tree before it for Undo).
function reshape(tree, id) {
  show(id, tree);
}

// The engine's book moves for a position, kept for the explorer; the last
// few positions' too, for the count of lines that reached a position.
function knowBook(position, moves) {
  state.book = { position, moves };
  const seen = { ...state.bookSeen, [position]: moves };
  const keys = Object.keys(seen);
  if (keys.length > 64) delete seen[keys[0]];
  state.bookSeen = seen;
}

// Keeps the game open and the settings in the browser (session.js); says
// once when the browser keeps nothing. After an action it runs once the
// frame with the action's change has been drawn (the record of a long game
// and the storage's writes would hold that frame up), once for actions that
// come faster, and draws the list of saved games again where it changed.
// While the engine looks for its move in play, its answer comes soon and
// would wait behind the keeping: the game is kept after the frame with the
// answer instead. A page that draws no frames (hidden) or an engine that
// thinks long keeps it after a while anyway, and one that goes away keeps
// it at once.
let storageWarned = false;
const listed = (games) => games.map((g) => `${g.id} ${g.name} ${g.moves}`).join('\n');
let keepTimer = null;
let keepHooked = false;
function keepAfterDrawing(again = false) {
  if (keepTimer === null) keepTimer = setTimeout(keepNow, 500);
  if (keepHooked) return;
  keepHooked = true;
  // A task posted from the next frame's animation callback runs after that
  // frame is drawn; an action drawn since (the engine's answer came in
  // between) waits for the frame after, once.
  requestAnimationFrame(() => {
    const drawn = actsDrawn;
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      keepHooked = false;
      if (actsDrawn !== drawn && !again) keepAfterDrawing(true);
      else if (state.search?.kind !== 'move') keepNow();
    };
    channel.port2.postMessage(null);
  });
}
function keepNow() {
  if (keepTimer === null) return;
  clearTimeout(keepTimer);
  keepTimer = null;
  const before = listed(state.saved);
  const notice = state.notice;
  persist();
  if (listed(state.saved) !== before || state.notice !== notice) render();
}
function persist() {
  if (state.engine === 'failed') return;
  const { games, error } = session.keep(state);
  state.saved = games;
  if (error && !storageWarned) {
    state.notice = `The game is not being saved in this browser: ${error}. The page goes on working; copy the PGN to keep the game.`;
  }
  storageWarned = Boolean(error);
}

// A search of the position after ply moves of game (the line shown unless
// another). A search for one of several lines (kind 'line') reports as the
// analysis only when it is the first of its round, the best line.
function startSearch(kind, ply, goCommand, game = state.game, first = true) {
  const search = { kind, ply, game, id: game.idAt(ply), first, started: performance.now(), cp: null };
  state.search = search;
  if (first) state.thinking = {};
  const position = game.positionCommand(ply);
  const answer = engine.search(position, goCommand, (info) => {
    if (state.search !== search || !first) return;
    state.thinking = thinkingFrom(state.thinking, info, game, ply, performance.now() - search.started);
    if (info.score) search.cp = info.score.mate !== undefined ? Math.sign(info.score.mate) * 100000 : info.score.cp;
    if (info.score && info.pv?.length && search.id !== null) {
      const turn = game.turnAt(ply);
      // A search for the engine's move in play is no analysis: its score is not written into the PGN.
      setEval(search.id, { cp: whiteCp(info.score, turn), text: whiteScore(info.score, turn), best: info.pv[0], analysed: kind !== 'move' });
    }
    renderSoon();
  }, (moves) => {
    knowBook(position, moves);
    renderSoon();
  });
  answer.then((result) => act(() => {
    if (state.search !== search) return;  // cancelled: the answer no longer matters
    state.search = null;
    if (search.kind === 'move') engineMoved(search, result);
    if (search.kind === 'review') {
      state.reviewing.next += 1;
      continueGame();
    }
    if (search.kind === 'line') lineFound(search, result);
    if (search.kind === 'lesson') lessonChecked(search, result);
  }, false));
  return search;
}

// What the engine says of a node's position: a new evals object, so that
// what is worked out from the scores (the PGN) knows them changed by it alone.
function setEval(id, value) {
  state.evals = { ...state.evals, [id]: value };
}

// Drops the running search's answer and waits until the engine has given it.
// A review is a chain of searches: it ends with the one running.
async function cancelSearch() {
  state.search = null;
  state.reviewing = null;
  if (state.multi?.id !== state.node) state.multi = null;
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
  // A lesson's position is not analysed: the engine would show the answer.
  if (state.lesson) return;
  if (state.mode === 'analysis') analyse();
  else if (state.live && !gameEnd(state) && game.turn !== state.person) {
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
    knowBook(position, moves);
  }, false));
}

function engineMoved(search, { move, book }) {
  if (flagged(state.clock, performance.now())) return checkFlag();
  const made = moveFrom(search.game.fenAt(search.ply), move);
  if (!made) {
    state.note = `The engine answered ${move}, which is not a legal move here.`;
    return;
  }
  const { tree, id } = addMove(state.tree, search.id, made, { by: 'engine', book });
  show(id, tree);
  state.engineCp = book ? null : search.cp;
  moved('engine');
  if (book) state.thinking = { note: `Book move ${search.game.lineToSan(search.ply, [move])}` };
  continueGame();
}

// In analysis: the position shown is searched until the next step or stop.
function analyse() {
  const { game, shown } = state;
  // Mate or stalemate: nothing to search, and the engine would wait for "stop" with nothing to say.
  if (!game.hasMovesAt(shown)) {
    state.thinking = { note: new Game(game.fenAt(shown)).outcome().reason };
    setEval(state.node, finalEval(game, shown));
  } else if (state.lines > 1) searchLines();
  else {
    state.thinking = {};
    startSearch('analysis', shown, 'go infinite');
  }
}

// Several lines: the next search of the round, or the first of a round one ply deeper.
function searchLines() {
  const { game, shown } = state;
  let multi = state.multi;
  if (multi?.id !== state.node || multi.count !== state.lines) {
    multi = state.multi = { id: state.node, count: state.lines, depth: 1, found: [], previous: [] };
    state.thinking = {};
  }
  const fen = game.fenAt(shown);
  let go = multi.found.length < multi.count ? linesGo(fen, multi.depth, multi.found) : null;
  if (go === null) {
    if (multi.depth >= MAX_DEPTH) return;
    multi.previous = multi.found;
    multi.found = [];
    multi.depth += 1;
    go = linesGo(fen, multi.depth, []);
  }
  startSearch('line', shown, go, game, multi.found.length === 0);
}

function lineFound(search, { move, lastInfo }) {
  const multi = state.multi;
  if (multi?.id !== search.id) return;
  multi.found.push({ pv: lastInfo?.pv ?? [move], score: lastInfo?.score ?? null, depth: lastInfo?.depth ?? multi.depth });
  searchLines();
}

// The score of a position with no legal move: mate or stalemate.
function finalEval(game, ply) {
  const cp = finalCp(game.inCheckAt(ply), game.turnAt(ply));
  return { cp, text: cp > 0 ? '1-0' : cp < 0 ? '0-1' : '\u00bd-\u00bd', best: null };
}

// The review searches each position of the game in turn, from the start, for
// the same time; then it marks the moves (and continueGame() goes on).
function reviewNext() {
  const review = state.reviewing;
  const { game } = review;
  while (review.next <= game.length && !game.hasMovesAt(review.next)) {
    setEval(game.idAt(review.next), finalEval(game, review.next));
    review.next += 1;
  }
  if (review.next <= game.length) {
    // Not "go movetime": the engine answers that early, keeping a margin
    // for itself (some 50 ms of 100), and a review gives the time it names.
    const search = startSearch('review', review.next, 'go infinite', game);
    setTimeout(() => {
      if (state.search === search) engine.stop();
    }, review.movetime);
    return;
  }
  state.reviewing = null;
  state.review = reviewOf(game);
}

// The review of a line whose positions all have scores: the marks by node,
// each side's figures (review.js); null while one has none.
function reviewOf(game) {
  const cps = game.ids.map((id) => state.evals[id]?.cp);
  if (cps.some((cp) => cp === undefined)) return null;
  const { marks, figures } = reviewGame(cps, [null, ...game.moves.map((m) => m.colour)]);
  return { marks: Object.fromEntries(game.ids.flatMap((id, ply) => (marks[ply] ? [[id, marks[ply]]] : []))), figures };
}

// A lesson shows its next position: the one before the move to do better than.
function showExercise(lesson) {
  state.lesson = { ...lesson, node: state.tree.nodes[lesson.items[lesson.at]].parent, checking: null, verdict: null, revealed: false };
  state.multi = null;
  state.thinking = {};
  show(state.lesson.node);
}

// A move tried in a lesson: the game's own is no answer, the engine's best
// is; any other the engine searches for the review's time, then judges.
async function tryLesson(uci) {
  const lesson = state.lesson;
  const fen = state.tree.nodes[lesson.node].fen;
  const made = moveFrom(fen, uci);
  const before = state.evals[lesson.node];
  if (!made || !before) return false;
  await cancelSearch();
  Object.assign(lesson, { checking: null, verdict: null });
  if (made.uci === state.tree.nodes[lesson.items[lesson.at]].uci) {
    lesson.verdict = { good: false, text: `${made.san} is the game's move. Try another.` };
    return true;
  }
  if (made.uci === before.best) {
    lesson.verdict = { good: true, text: `${made.san} is good: the engine's own choice.` };
    return true;
  }
  const tried = new Game(fen);
  tried.playUci(made.uci, 'person');
  if (!tried.hasMovesAt(1)) {
    lesson.verdict = verdictOf(made.san, before.cp, finalCp(tried.inCheckAt(1), tried.turnAt(1)), lesson.side);
    return true;
  }
  lesson.checking = made.san;
  const search = startSearch('lesson', 1, 'go infinite', tried);
  search.san = made.san;
  setTimeout(() => {
    if (state.search === search) engine.stop();
  }, state.reviewTime);
  return true;
}

function lessonChecked(search, { lastInfo }) {
  const lesson = state.lesson;
  if (!lesson || lesson.checking !== search.san) return;
  lesson.checking = null;
  lesson.verdict = lastInfo?.score
    ? verdictOf(search.san, state.evals[lesson.node].cp, whiteCp(lastInfo.score, search.game.turnAt(1)), lesson.side)
    : { good: false, text: `The engine said nothing of ${search.san}: try it again.` };
}

// A move picked in the book explorer: played as the person's move in a game,
// and in analysis from the position shown.
async function playBookMove(uci) {
  const [from, to, promotion] = [uci.slice(0, 2), uci.slice(2, 4), uci[4]];
  if (state.mode !== 'analysis') {
    if (boardMayMove(state)) playPerson(from, to, promotion);
    return;
  }
  return playFromShown([uci], 'person');
}

// In analysis, moves from the position shown: the tree's own moves are
// stepped along, and a move it does not have starts a variation.
async function playFromShown(ucis, by) {
  let { tree } = state;
  let at = state.node;
  for (const uci of ucis) {
    const made = moveFrom(tree.nodes[at].fen, uci);
    if (!made) break;
    ({ tree, id: at } = addMove(tree, at, made, { by }));
  }
  if (at === state.node) return;
  const stopped = cancelSearch();
  show(at, tree);
  state.thinking = {};
  render();
  await stopped;
  continueGame();
}

// The person's move on the board (or typed): at the end of the game in
// play, from the position shown in analysis (there a promise, for the
// action to wait for). True when it was legal.
function playPerson(from, to, promotion) {
  const uci = from + to + (promotion ?? '');
  if (state.lesson) return tryLesson(uci);
  if (state.mode === 'analysis') {
    if (!moveFrom(state.game.fenAt(state.shown), uci)) return false;
    return playFromShown([uci], 'person').then(() => true);
  }
  const made = moveFrom(state.game.fenAt(state.game.length), uci);
  if (!made) return false;
  // A game opened to study is played on from its end: the person takes the side to move.
  if (!state.live) Object.assign(state, { live: true, person: made.colour });
  const { tree, id } = addMove(state.tree, state.game.idAt(state.game.length), made, { by: 'person' });
  show(id, tree);
  moved('person');
  state.thinking = {};
  continueGame();
  return true;
}

// Another game on the board: { tree, node, mode, tags, result, evals, marks,
// id, name, created } (from saved.js, a link or an import). The one before
// stays saved.
async function replaceGame(game) {
  await cancelSearch();
  if (engine) {
    engine.send('ucinewgame');
    await engine.ready();
  }
  openGame(game);
}

function openGame({ tree, node = ROOT, mode = 'play', tags = null, result = null, evals = {}, marks = null, id, name = '', named = false, created }) {
  state.gameId = id ?? saved.newGameId();
  state.name = named ? name : '';
  state.created = created ?? Date.now();
  state.tree = null;
  state.game = new Game();
  state.main = new Game();
  show(node, tree);
  state.history = newHistory();
  state.thinking = {};
  state.fenError = null;
  state.importError = null;
  state.tags = tags;
  state.result = result;
  state.evals = evals;
  // The figures are worked out again from the scores kept.
  state.review = marks && Object.keys(marks).length ? { marks, figures: reviewOf(state.main)?.figures ?? null } : null;
  state.lesson = null;
  state.multi = null;
  state.renaming = null;
  state.back = null;
  state.ended = null;
  state.confirming = null;
  state.live = mode === 'play';
  state.engineCp = null;
  state.news = null;
  // A new game gets the clock chosen; one opened from elsewhere (saved, a link, an import) none.
  state.clock = null;
  if (mode !== state.mode) setMode(mode, node);
}

// The colour of the next game: the one chosen, or drawn.
const drawColour = () => (state.colourChoice === 'random' ? (Math.random() < 0.5 ? 'w' : 'b') : state.colourChoice);

async function newGame(fen, person = drawColour()) {
  await replaceGame({ tree: newTree(fen) });
  if (state.mode === 'analysis') setMode('play');
  state.live = true;
  state.person = state.orientation = person;
  const control = timeControl(state.timeControl, state.custom);
  state.clock = control && !control.error ? newClock(control) : null;
  continueGame();
}

// In play the board shows the end of the line; in analysis node, or the one shown.
function setMode(mode, node = state.node) {
  const shown = state.shown;
  state.mode = mode;
  show(mode === 'play' ? state.game.idAt(state.game.length) : node);
  state.back = null;
  // A game opened to study is not played from its end: its position shown stays in sight.
  if (mode === 'play' && !state.live && shown < state.game.length) state.back = shown;
  // Analysis has no clock: the game on the clock is over by then (or was never on one).
  if (mode === 'analysis') state.clock = null;
  state.thinking = {};
  // The book would answer at once with no line to show; analysis wants the search.
  engine?.setOption('OwnBook', mode === 'analysis' ? 'false' : 'true');
}

async function stepTo(ply) {
  const target = Math.max(0, Math.min(state.game.length, ply));
  // In play: a look back at the game, which goes on meanwhile.
  if (state.mode !== 'analysis') {
    state.back = target < state.game.length ? target : null;
    return;
  }
  if (target === state.shown) return;
  return showNode(state.game.idAt(target));
}

// In analysis: another node shown, and searched.
async function showNode(id) {
  if (state.mode !== 'analysis' || id === state.node) return;
  // A review goes on while the person looks through the game.
  if (state.reviewing) return show(id);
  // The position is drawn at once; the next search waits for the engine to stop the last.
  const stopped = cancelSearch();
  show(id);
  state.thinking = {};
  render();
  await stopped;
  continueGame();
}

// The move list's tools: promote, make main line, delete, undo, redo.
async function editTree(name) {
  const { tree, node } = state;
  if (name === 'undo' || name === 'redo') {
    const now = { tree, node };
    const back = name === 'undo' ? undone(state.history, now) : redone(state.history, now);
    if (!back) return;
    await cancelSearch();
    show(back.entry.node, back.entry.tree);
    state.history = back.history;
  } else if (name === 'delete') {
    if (node === ROOT) return;
    await cancelSearch();
    const gone = moveCount(tree) - moveCount(deleteFrom(tree, node));
    reshape(deleteFrom(tree, node), tree.nodes[node].parent);
    state.note = `${gone === 1 ? 'One move' : `${gone} moves`} deleted: Undo brings ${gone === 1 ? 'it' : 'them'} back.`;
  } else {
    const changed = name === 'promote' ? promote(tree, node) : makeMain(tree, node);
    if (changed === tree) return;
    reshape(changed, node);
  }
  if (state.mode === 'play') setMode('play');
  continueGame();
}

// A game in PGN opened for analysis from its start; the import box says
// why not (of what, when given). True when it was opened.
async function openImported(text, what = null) {
  let imported;
  try {
    imported = treeFromPgn(text);
  } catch (error) {
    state.importError = what ? `${what}: ${error.message}` : error.message;
    state.note = 'The game was not imported.';
    return false;
  }
  await replaceGame({ tree: imported.tree, tags: imported.tags, result: imported.result, mode: 'analysis' });
  setMode('analysis', ROOT);
  continueGame();
  return true;
}

// A change of node id's own fields (change(node) gives them), in analysis
// (or in play too, inPlay), as a change of the tree the person may undo.
// The search goes on: the position is the same.
function editNode(id, change, { inPlay = false } = {}) {
  const node = state.tree.nodes[id];
  if ((state.mode !== 'analysis' && !inPlay) || !node) return;
  const fields = change(node);
  if (Object.entries(fields).every(([key, value]) => JSON.stringify(value) === JSON.stringify(node[key]))) return;
  show(state.node, withNode(state.tree, id, fields));
}

const commands = {
  'new-game': () => newGame(START_FEN),
  // Takes back the person's last move and the engine's reply to it (or the search for one).
  'take-back': async () => {
    const { game } = state;
    const last = game.moves.findLastIndex((m) => m.by === 'person');
    if (state.mode !== 'play' || state.clock || gameEnd(state) || last < 0) return;
    await cancelSearch();
    state.back = null;
    show(game.idAt(last), deleteFrom(state.tree, game.moves[last].id));
    state.thinking = {};
    continueGame();
  },
  flip: () => {
    state.orientation = state.orientation === 'w' ? 'b' : 'w';
  },
  analyse: async () => {
    if (state.clock && !gameEnd(state)) return;  // a game on the clock is looked back at, not analysed
    await cancelSearch();
    // From a look back, the analysis starts at the position looked at.
    if (state.mode === 'play' && state.back !== null) setMode('analysis', state.game.idAt(state.back));
    else setMode(state.mode === 'analysis' ? 'play' : 'analysis');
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
    if (state.main.length === 0 || (state.clock && !gameEnd(state))) return;
    await cancelSearch();
    if (state.mode !== 'analysis') setMode('analysis');
    state.review = null;
    state.reviewing = { game: state.main, next: 0, total: state.main.length + 1, movetime: state.reviewTime };
    continueGame();
  },
  // In analysis: the engine's best move in the position shown. When the
  // game went on differently, it starts a variation.
  'play-best': () => {
    if (state.mode !== 'analysis' || state.reviewing) return;
    const best = state.evals[state.node]?.best;
    if (!best) {
      state.note = 'The engine has no best move for this position yet.';
      return;
    }
    return playFromShown([best], 'engine');
  },
  promote: () => editTree('promote'),
  'make-main': () => editTree('make-main'),
  'delete-move': () => editTree('delete'),
  'undo-edit': () => editTree('undo'),
  'redo-edit': () => editTree('redo'),
  help: () => {
    state.help = !state.help;
  },
  // The position shown, in words, for those who do not see the board.
  describe: () => {
    const fen = state.game.fenAt(shownPly(state));
    state.description = { fen, text: describePosition(fen) };
  },
  // Resign and abort ask first (confirm-yes does it, confirm-no does not).
  resign: () => {
    if (state.mode !== 'play' || gameEnd(state) || !state.game.length) return;
    state.confirming = 'resign';
  },
  'confirm-yes': () => {
    const what = state.confirming;
    state.confirming = null;
    if (state.mode !== 'play' || gameEnd(state)) return;
    if (what === 'resign' && state.game.length) {
      const winner = state.person === 'w' ? 'Black' : 'White';
      // A game resigned before it could no longer be aborted is not worth keeping.
      return endGame({ result: state.person === 'w' ? '0-1' : '1-0', reason: `You resigned. ${winner} wins.`, dropped: mayAbort(state) });
    }
    if (what === 'abort' && mayAbort(state)) return endGame({ result: '*', reason: 'Game aborted.', dropped: true });
  },
  'confirm-no': () => {
    state.confirming = null;
  },
  // The same start again, the colours swapped.
  rematch: () => {
    if (state.mode !== 'play' || !gameEnd(state)) return;
    return newGame(state.tree.start, state.person === 'w' ? 'b' : 'w');
  },
  // The game just ended, in analysis from its start.
  'analyse-game': async () => {
    if (!gameEnd(state)) return;
    await cancelSearch();
    setMode('analysis', ROOT);
    continueGame();
  },
  'offer-draw': () => {
    if (state.mode !== 'play' || gameEnd(state)) return;
    if (takesDraw(state)) return endGame({ result: '1/2-1/2', reason: 'Draw agreed.' });
    state.note = 'Tarnwick declines the draw and plays on.';
  },
  abort: () => {
    if (state.mode !== 'play' || gameEnd(state) || !mayAbort(state)) return;
    state.confirming = 'abort';
  },
  'copy-pgn': async () => {
    state.pgnOpen = true;
    state.pgnCopied += 1;
    render();
    try {
      await view.copy(gamePgn(state));
      state.note = 'The game is on the clipboard as PGN (and in the box below).';
    } catch {
      state.note = 'The browser did not allow copying: the PGN is selected in the box below, copy it from there.';
    }
  },
  // A link to the line shown, at the move shown.
  'copy-link': async () => {
    const { game } = state;
    const fragment = linkFragment(game.startFen, game.moves.map((m) => m.uci), shownPly(state));
    state.link = `${location.origin}${location.pathname}${fragment}`;
    render();
    try {
      await view.copy(state.link);
      state.note = 'A link to this game at this move is on the clipboard (and in the box below).';
    } catch {
      state.note = 'The browser did not allow copying: the link is selected in the box below, copy it from there.';
    }
  },
  'close-notice': () => {
    state.notice = null;
  },
  // The board editor, from the position shown.
  'edit-board': () => {
    state.editor = editorOf(state.game.fenAt(shownPly(state)));
  },
};

// What the person may do while the engine loads (or could not).
const WITHOUT_ENGINE = new Set(['flip', 'copy-pgn', 'copy-link', 'help', 'close-notice', 'describe', 'edit-board', 'confirm-no']);

const actions = {
  command: (name) => act(() => (state.engine === 'ready' || WITHOUT_ENGINE.has(name) ? commands[name]?.() : undefined)),

  // A move made while the engine still loads is played; the engine answers once it is ready.
  move: (from, to) => act(() => {
    if (flagged(state.clock, performance.now())) return checkFlag();
    if (!boardMayMove(state)) return;
    if (state.game.isPromotion(from, to, shownPly(state))) state.promotion = { from, to };
    else return playPerson(from, to);
  }),

  promote: (piece) => act(() => {
    const { promotion } = state;
    state.promotion = null;
    if (promotion && piece) return playPerson(promotion.from, promotion.to, piece);
  }),

  // A move typed in standard notation (Nf3) or as squares (g1f3, e7e8q).
  typedMove: (text) => act(() => {
    if (flagged(state.clock, performance.now())) return checkFlag().then(() => false);
    // A typed move is for the game, not for the earlier position looked at.
    const back = state.back;
    state.back = null;
    if (!boardMayMove(state)) {
      state.back = back;
      state.note = state.mode === 'analysis' ? 'No move can be played here now.' : 'It is not your move now.';
      return false;
    }
    const move = state.game.parseMove(text, shownPly(state));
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
    // In analysis the position is studied, not played: no game starts.
    if (state.mode === 'analysis') {
      await replaceGame({ tree: newTree(checked.fen), mode: 'analysis' });
      return continueGame();
    }
    await newGame(checked.fen);
  }),

  // After a review: a side's mistakes, one position after the other.
  learn: (side) => act(async () => {
    const items = state.review ? exercisesOf(state.main, state.review.marks, side) : [];
    if (state.engine !== 'ready' || state.reviewing || state.lesson || !items.length) return;
    await cancelSearch();
    if (state.mode !== 'analysis') setMode('analysis');
    showExercise({ side, items, at: 0 });
  }),
  lesson: (name) => act(async () => {
    const lesson = state.lesson;
    if (!lesson) return;
    if (name === 'reveal') {
      lesson.revealed = true;
      return;
    }
    await cancelSearch();
    if (name === 'next' && lesson.at + 1 < lesson.items.length) return showExercise({ ...lesson, at: lesson.at + 1 });
    state.lesson = null;
    state.note = name === 'next' ? 'That was the last of them.' : null;
    continueGame();
  }),

  edit: (change) => act(() => {
    if (state.editor) state.editor = editPosition(state.editor, change);
  }),

  // The editor's position, once valid, analysed ('analyse') or played as White or Black ('w', 'b').
  editorDone: (how) => act(async () => {
    const checked = state.editor && checkFen(fenOf(state.editor));
    if (state.engine !== 'ready' || !checked?.ok) return;
    state.editor = null;
    if (how === 'analyse') {
      await replaceGame({ tree: newTree(checked.fen), mode: 'analysis' });
      setMode('analysis', ROOT);
      return continueGame();
    }
    await newGame(checked.fen, how === 'b' ? 'b' : 'w');
  }),

  // A move picked in the list or the graph (its node): analysis from there.
  pick: (id) => act(async () => {
    if (state.engine !== 'ready' || !state.tree.nodes[id]) return;
    if (state.mode === 'analysis') return showNode(id);
    // In play a move of the game is looked back at, while the game goes on.
    const ply = state.game.ids.indexOf(id);
    if (ply >= 0) return stepTo(ply);
    if (state.clock && !gameEnd(state)) return;
    await cancelSearch();
    setMode('analysis', id);
    continueGame();
  }),

  step: (delta) => act(() => stepTo(shownPly(state) + delta)),

  // Up and down: the move shown gives way to the one before or after it among its variations.
  variation: (delta) => act(() => showNode(sibling(state.tree, state.node, delta))),

  // Moves of one of the several lines, from the position shown.
  playLine: (ucis) => act(() => (state.engine === 'ready' && state.mode === 'analysis' ? playFromShown(ucis, 'engine') : undefined)),

  bookMove: (uci) => act(() => (state.engine === 'ready' ? playBookMove(uci) : undefined)),

  // The colour chosen counts at once while the game has no move yet, else from the next game.
  colour: (colour) => act(async () => {
    state.colourChoice = colour;
    if (state.mode !== 'play' || state.game.length > 0 || gameEnd(state)) {
      if (state.game.length > 0 || gameEnd(state)) state.note = 'The colour chosen counts from the next game.';
      return;
    }
    state.person = state.orientation = drawColour();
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
    let games;
    try {
      games = splitPgn(text);
    } catch (error) {
      state.importError = error.message;
      state.note = 'The game was not imported.';
      return;
    }
    // Several games: a list to choose from, the game open stays.
    if (games.length > 1) {
      state.importError = null;
      state.gameList = { games, summaries: gameSummaries(games, state.openings), saved: {}, open: null };
      state.note = `The text holds ${games.length} games: open one from the list, or save them.`;
      return;
    }
    return openImported(games[0].text);
  }),

  // A game of the list: opened for analysis, or saved (all of them, for index null) into the saved games.
  openListed: (index) => act(async () => {
    const list = state.gameList;
    if (!list?.games[index] || state.engine !== 'ready') return;
    if (await openImported(list.games[index].text, `Game ${index + 1} of the list`)) {
      list.open = index;
      // Open, it is kept as the game open is.
      list.saved = { ...list.saved, [index]: state.gameId };
    }
  }),
  saveListed: (index) => act(() => {
    const list = state.gameList;
    if (!list) return;
    const indexes = index === null ? list.games.map((_, i) => i) : [index];
    let count = 0;
    for (const i of indexes) {
      if (list.saved[i] || !list.games[i]) continue;
      let imported;
      try {
        imported = treeFromPgn(list.games[i].text);
      } catch (error) {
        state.notice = `Game ${i + 1} of the list was not saved: ${error.message}`;
        continue;
      }
      const record = saved.gameRecord({
        id: saved.newGameId(), name: gameName(imported), named: false, created: Date.now(), tree: imported.tree, node: ROOT,
        mode: 'analysis', evals: {}, marks: {}, tags: imported.tags, result: imported.result,
      });
      const done = saved.saveGame(record, { open: false });
      if (done.error) {
        state.notice = `The game was not saved: ${done.error}.`;
        break;
      }
      list.saved = { ...list.saved, [i]: record.id };
      count += 1;
    }
    if (count > 0) state.note = count === 1 ? 'The game is in the saved games.' : `${count} games are in the saved games.`;
  }),
  closeList: () => act(() => {
    state.gameList = null;
  }),

  // The study's edits of the move shown (in analysis): its comment, a mark
  // (a NAG, set or cleared), the arrows and circles drawn on the board.
  comment: (id, text) => act(() => editNode(id, (node) => ({ comments: commentsWithText(node, text) }))),
  commentBefore: (id, text) => act(() => editNode(id, (node) => ({ pre: preWithText(node, text) }))),
  nag: (nag) => act(() => (state.node === ROOT ? undefined : editNode(state.node, (node) => ({ nags: toggledNag(node.nags, nag) })))),
  // In play too, on the position on the board (the latest, or the one looked back at): kept with its move, saved and exported.
  shapes: (shapes) => act(() => editNode(state.mode === 'analysis' ? state.node : state.game.idAt(shownPly(state)),
    (node) => ({ comments: commentsWithShapes(node, shapes) }), { inPlay: true })),

  // The switches and choices of analysis: showBar, showArrow, reviewTime, lines.
  option: (name, value) => act(async () => {
    if (name in KEPT) keep(name, value);
    if (name in KEPT || name === 'panel') state[name] = value;
    if (!['showBar', 'showArrow', 'reviewTime', 'lines'].includes(name)) return;
    state[name] = value;
    if (name === 'lines' && state.mode === 'analysis' && state.engine === 'ready' && !state.reviewing) {
      await cancelSearch();
      state.multi = null;
      continueGame();
    }
  }),

  // The saved games: open one, edit its name, delete it.
  openSaved: (id) => act(async () => {
    if (id === state.gameId) return;
    const loaded = saved.loadGame(id);
    if (loaded.error) {
      state.notice = loaded.error;
      return;
    }
    await replaceGame(loaded.game);
    continueGame();
  }),
  startRename: (id) => act(() => {
    state.renaming = id;
  }),
  rename: (id, text) => act(() => {
    state.renaming = null;
    const name = text.replace(/\s+/g, ' ').trim().slice(0, 100);
    if (!name) return;
    if (id === state.gameId) state.name = name;
    const done = saved.renameGame(id, name);
    if (done.error) state.notice = `The name was not kept: ${done.error}.`;
  }),
  openLink: () => act(async () => {
    const linked = session.gameOfAddress();
    if (linked.error) state.notice = linked.error;
    else await replaceGame(linked.game);
    continueGame();
  }),
  deleteSaved: (id) => act(async () => {
    const record = saved.readRecord(id);
    const done = saved.deleteGame(id);
    if (done.error) {
      state.notice = `The game was not deleted: ${done.error}.`;
      return;
    }
    // Until another goes, the one deleted can be brought back.
    state.deletedSaved = record ? { record, wasOpen: id === state.gameId } : null;
    // The game open goes with it: a new one takes its place.
    if (id === state.gameId) await newGame(START_FEN);
  }),
  restoreSaved: () => act(async () => {
    const deleted = state.deletedSaved;
    state.deletedSaved = null;
    if (!deleted) return;
    const done = saved.saveGame({ ...deleted.record, updated: Date.now() }, { open: false });
    if (done.error) {
      state.notice = `The game was not brought back: ${done.error}.`;
      return;
    }
    if (!deleted.wasOpen) return;
    const loaded = saved.gameFromRecord(deleted.record);
    if (loaded.game) {
      await replaceGame(loaded.game);
      continueGame();
    }
  }),
};

// The game of a link in the address, else the game open before, else a new one.
function restore() {
  const found = isGameLink(location.hash) ? session.gameOfAddress() : {};
  if (found.error) state.notice = found.error;
  const open = found.game ? found : session.lastGame();
  if (open.game) openGame(open.game);
  else if (open.error) state.notice = open.error;
}

async function start() {
  view = new View(actions);
  const { colour, movetime, custom, ...analysis } = view.choices();
  const person = colour === 'random' ? 'w' : colour;
  Object.assign(state, { colourChoice: colour, person, orientation: person, movetime, custom, ...analysis });
  Object.assign(state, session.keptSettings());
  state.live = true;
  state.touch = view.touch;
  restore();
  persist();
  render();
  addEventListener('pagehide', () => {
    clearTimeout(keepTimer);
    keepTimer = null;
    persist();
  });
  // A link pasted into the address of the page already open.
  addEventListener('hashchange', () => {
    if (isGameLink(location.hash)) actions.openLink();
  });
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
    if (state.mode === 'analysis') engine.setOption('OwnBook', 'false');
    continueGame();
  });
  keepOffline();
  state.openings = await loadOpenings();
  render();
}

start().catch((error) => act(() => Object.assign(state, { engine: 'failed', failure: `The engine could not start: ${error.message}` })));
