// What the page shows, worked out from its state alone: the status line, the
// board, the move list, the engine's thinking and which buttons work. Pure
// functions, no DOM: the view (view.js) draws what present() returns, and the
// tests can check it without a browser.
import { bookExplorer } from './book.js';
import { Game, START_FEN, whiteScore } from './game.js';
import { linesShown } from './lines.js';
import { openingOf } from './openings.js';
import { writePgn } from './pgn.js';
import { presentEditor } from './editor.js';
import { presentFigures, presentLesson } from './lesson.js';
import { presentAnalysis } from './present-analysis.js';
import { presentPlay } from './present-play.js';
import { presentEdit, presentGameList } from './present-study.js';
import { shapesOf } from './study.js';
import { figurine, figurineLine, piecesOf, squareWords } from './words.js';
import { moveList, treeTools } from './present-moves.js';
import { ROOT, moveFrom } from './tree.js';

export const COLOUR_NAME = { w: 'White', b: 'Black' };
const DASH = '\u2013';

export const formatNumber = (n) => n.toLocaleString('en-US');
const HIDDEN = 'hidden during the game';

// The engine's score and line are not shown while a game against it goes on, unless the person asked for them.
const hideEngine = (state, end) => state.mode === 'play' && state.live && !end && !state.showEngine;

// The ply on the board: in play the latest, or the one looked back at; in
// analysis the one stepped to.
export const shownPly = (state) => (state.mode === 'analysis' ? state.shown : state.back ?? state.game.length);

// How the game ended ({ result, reason }), or null while it goes on: on the
// board, or by time, resignation, agreement or abort.
export const gameEnd = (state) => state.ended ?? state.game.outcome();

// Only on the latest position: a look back shows, it does not play.
// While the engine loads the person may move too: it answers once it is
// ready (not while the page prepares its host, which may reload it). A game
// opened to study is played on from its end by the side to move.
export function personMayMove(state) {
  const { game } = state;
  const engine = state.engine === 'ready' || (state.engine === 'loading' && !state.loading);
  return engine && state.mode === 'play' && state.back === null && !state.search && !state.promotion &&
    !gameEnd(state) && (game.turn === state.person || !state.live);
}

// The colour whose premove the board takes while the engine thinks in a game (one, as the board keeps it).
function premoveColour(state) {
  return state.mode === 'play' && state.live && state.engine === 'ready' && state.back === null && !gameEnd(state) &&
    state.search?.kind === 'move' ? state.person : null;
}

// The move list in figurines, an item kept for each item of the list.
const figurineKept = new WeakMap();
function figurineItem(item) {
  if (item.kind === 'comment') return item;
  let shown = figurineKept.get(item);
  if (!shown) {
    shown = item.kind === 'row'
      ? { ...item, moves: item.moves.map((m) => ({ ...m, san: figurine(m.san) })) }
      : { ...item, lines: item.lines.map((line) => line.map((t) => (t.kind === 'move' ? { ...t, text: figurineLine(t.text) } : t))) };
    figurineKept.set(item, shown);
  }
  return shown;
}

// The move list, worked out again only when the tree, the marks or the
// notation changed, and then row by row (present-moves.js): the move shown
// is marked by the view (present().current), so that a step changes no item.
let lastList = { inputs: [], list: null };
function keptList(tree, marks, figurines) {
  const inputs = [tree, marks, figurines];
  if (inputs.some((input, i) => input !== lastList.inputs[i])) {
    const list = moveList(tree, null, marks);
    lastList = { inputs, list: figurines ? list.map(figurineItem) : list };
  }
  return lastList.list;
}

// The colour whose moves the board takes, or null: the person's in play; in
// analysis either side's from the position shown (a move there goes into
// the tree), but not while a review runs.
export function boardMayMove(state) {
  if (state.mode !== 'analysis') return personMayMove(state) ? state.person : null;
  const { game, shown } = state;
  if (state.engine !== 'ready' || state.promotion || state.reviewing || !game.hasMovesAt(shown)) return null;
  return game.turnAt(shown);
}

// The game's name in the list of saved games: its players and date, or its first moves.
export function gameName({ tree, tags }) {
  const tag = Object.fromEntries(tags ?? []);
  if (tag.White || tag.Black) {
    const date = tag.Date && !tag.Date.startsWith('?') ? `, ${tag.Date}` : '';
    return `${tag.White ?? '?'} \u2013 ${tag.Black ?? '?'}${date}`;
  }
  const sans = [];
  for (let at = tree.nodes[ROOT]; at.children.length > 0 && sans.length < 6; at = tree.nodes[at.children[0]]) {
    const node = tree.nodes[at.children[0]];
    const [, side, , , , fullmove] = at.fen.split(' ');
    sans.push(side === 'w' ? `${fullmove}. ${node.san}` : sans.length === 0 ? `${fullmove}... ${node.san}` : node.san);
  }
  const from = tree.start === START_FEN ? '' : 'Set-up position';
  if (sans.length === 0) return from || 'New game';
  return `${from ? `${from}: ` : ''}${sans.join(' ')}${tree.nodes.length > 7 ? ' \u2026' : ''}`;
}

// The game in PGN: an imported game with its own tags and result, one of
// the page with its own; the engine's scores and the review's marks where known.
export function gamePgn(state) {
  const outcome = state.main.outcome()?.result;
  let tags = state.tags;
  if (!tags) {
    const names = { [state.person]: 'You', [state.person === 'w' ? 'b' : 'w']: 'Tarnwick' };
    const date = new Date(state.created);
    const pad = (n) => String(n).padStart(2, '0');
    tags = [
      ['Event', 'Casual game'],
      ['Site', 'Tarnwick in a web browser'],
      ['Date', `${date.getFullYear()}.${pad(date.getMonth() + 1)}.${pad(date.getDate())}`],
      ['Round', '-'],
      ['White', names.w],
      ['Black', names.b],
      ['Result', outcome ?? '*'],
    ];
    if (state.tree.start !== START_FEN) tags.push(['SetUp', '1'], ['FEN', state.tree.start]);
  }
  const result = state.result ?? Object.fromEntries(tags).Result ?? outcome ?? '*';
  // Written again only when the tree, its scores (a new evals object on every
  // change: main.js), the marks or the tags changed, not on every render
  // while the box is open.
  const inputs = [state.tree, state.evals, state.review?.marks, JSON.stringify(tags), result];
  if (inputs.some((input, i) => input !== lastPgn.inputs[i])) {
    lastPgn = { inputs, text: writePgn(state.tree, { tags, result, evals: state.evals, marks: state.review?.marks }) };
  }
  return lastPgn.text;
}
let lastPgn = { inputs: [], text: null };

// The tags of an imported game that the page shows.
function gameInfo(tags) {
  if (!tags) return null;
  const tag = Object.fromEntries(tags);
  const known = (value) => (value && !/^\?+$/.test(value) && !/^\?{4}\./.test(value) ? value : null);
  const info = {
    white: known(tag.White) ?? '?',
    black: known(tag.Black) ?? '?',
    event: [known(tag.Event), known(tag.Site)].filter(Boolean).join(', ') || null,
    date: known(tag.Date),
    result: known(tag.Result),
  };
  // A game that names nothing of itself shows nothing.
  return known(tag.White) || known(tag.Black) || info.event || info.date ? info : null;
}

// The several lines of analysis, each with its score (White's side), depth
// and moves in standard notation.
function presentLines(state) {
  if (state.mode !== 'analysis' || state.lines <= 1 || state.multi?.id !== state.node) return [];
  const fen = state.game.fenAt(state.shown);
  const turn = fen.split(' ')[1];
  return linesShown(state.multi).map((line) => {
    const moves = [];
    let at = fen;
    for (const uci of line.pv) {
      const made = moveFrom(at, uci);
      if (!made) break;
      const [, side, , , , fullmove] = at.split(' ');
      const number = side === 'w' ? `${fullmove}. ` : moves.length === 0 ? `${fullmove}... ` : '';
      moves.push({ text: `${number}${made.san}`, ucis: line.pv.slice(0, moves.length + 1) });
      at = made.fen;
    }
    return { score: line.score ? whiteScore(line.score, turn) : '\u2013', depth: line.depth, moves };
  });
}

// The engine's line in standard notation with move numbers, the last one kept.
let lastLine = { key: null, text: null };
export function lineText(fen, pv) {
  const key = `${fen} ${pv.join(' ')}`;
  if (key !== lastLine.key) lastLine = { key, text: new Game(fen).lineToSan(0, pv) };
  return lastLine.text;
}

// The opening reached at each node, kept by node (a tree's nodes are values)
// for the table it was looked up in: the last named position of the line.
const openingKept = new WeakMap();
function openingAt(table, tree, id) {
  const walk = [];
  let found;
  for (let at = id; at !== null && at !== ROOT; at = tree.nodes[at].parent) {
    const kept = openingKept.get(tree.nodes[at]);
    if (kept?.table === table) {
      found = kept.opening;
      break;
    }
    walk.push(at);
  }
  let opening = found ?? null;
  for (const at of walk.reverse()) {
    opening = openingOf(table, tree.nodes[at].fen) ?? opening;
    openingKept.set(tree.nodes[at], { table, opening });
  }
  return opening;
}

// The thinking shown after one more report of a search from the position
// after ply moves, begun elapsedMs ago.
export function thinkingFrom(thinking, info, game, ply, elapsedMs) {
  const shown = { ...thinking };
  if (info.depth !== undefined) shown.depth = String(info.depth);
  if (info.score) shown.score = whiteScore(info.score, game.turnAt(ply));
  // The line in standard notation is written when it is drawn (lineText), once a frame rather than once a report.
  if (info.pv) Object.assign(shown, { pv: info.pv, from: game.fenAt(ply) });
  if (info.nodes !== undefined) {
    shown.nodes = formatNumber(info.nodes);
    if (info.nps === undefined && elapsedMs > 50) shown.speed = `${formatNumber(Math.round(info.nodes / elapsedMs))} kN/s`;
  }
  if (info.nps !== undefined) shown.speed = `${formatNumber(Math.round(info.nps / 1000))} kN/s`;
  return shown;
}

function thinkingLine(thinking, figurines) {
  const line = thinking.line ?? (thinking.pv ? lineText(thinking.from, thinking.pv) : null);
  return line && figurines ? figurineLine(line) : line;
}

export function statusLine(state) {
  const { game } = state;
  if (state.engine === 'failed') return state.failure;
  if (state.engine === 'loading') {
    if (state.loading) return state.loading;
    return game.length > 0 && game.moves.at(-1).by === 'person' ? 'Loading the engine\u2026 it answers your move once it is ready.' : 'Loading the engine\u2026';
  }
  if (state.note) return state.note;
  if (state.promotion) return 'Choose the piece to promote to.';
  if (state.reviewing) return `Reviewing the game: ${state.reviewing.next} of ${state.reviewing.total} positions searched\u2026`;
  if (state.lesson) return 'Find a better move: play it on the board, and the engine checks it.';
  if (state.mode === 'analysis') {
    return !game.hasMovesAt(state.shown)
      ? 'Analysis: no legal move in the position shown.'
      : state.touch
        ? 'Analysis: the engine searches the position shown. A move on the board goes into the game or starts a variation; step with the buttons under the board, pick a variation in the list.'
        : 'Analysis: the engine searches the position shown. A move on the board goes into the game or starts a variation; step with \u2190 \u2192, choose variations with \u2191 \u2193.';
  }
  if (state.back !== null) {
    const at = state.back === 0 ? 'the start' : game.numberedSan(state.back - 1, [game.moves[state.back - 1].san]).join(' ');
    if (gameEnd(state)) return `Looking back at ${at}. End or \u2192 returns to the end of the game.`;
    const yours = !state.search && game.turn === state.person ? ', where it is your move' : '';
    return `Looking back at ${at}; the game goes on. End or \u2192 returns to it${yours}.`;
  }
  // The result is said once, in its own place (present().result).
  if (gameEnd(state)) return '';
  if (state.confirming === 'resign') return 'Resign this game?';
  if (state.confirming === 'abort') return 'Abort this game? It ends with no result and is not kept.';
  if (state.search) return `Tarnwick is thinking (${COLOUR_NAME[game.turn]})\u2026`;
  if (!state.live) return `${COLOUR_NAME[game.turn]} to move: make a move to play on against Tarnwick from here, or start a new game.`;
  if (game.turn === state.person) return `Your move (${COLOUR_NAME[state.person]}).`;
  return '';
}

// The explorer's moves with the name of the opening each leads to.
function withOpenings(book, fen, table) {
  if (!table) return book;
  return { ...book, moves: book.moves.map((move) => ({ ...move, opening: openingOf(table, moveFrom(fen, move.uci)?.fen ?? '') })) };
}

// The book moves known of the position one move before the one shown, if any.
function bookBefore(state, ply) {
  if (ply === 0 || !state.bookSeen) return null;
  const position = state.game.positionCommand(ply - 1);
  const moves = state.bookSeen[position];
  return moves ? { position, moves } : null;
}

export function present(state) {
  const { game } = state;
  const ply = shownPly(state);
  const ready = state.engine === 'ready';
  const analysing = state.mode === 'analysis';
  const movable = boardMayMove(state);
  const last = ply > 0 ? game.moves[ply - 1] : null;
  const end = gameEnd(state);
  const thinking = state.thinking;
  const fen = game.fenAt(ply);
  const pieces = piecesOf(fen);
  const list = keptList(state.tree, state.review?.marks, state.figurines);
  const edit = presentEdit(state);
  return {
    engine: state.engine === 'ready' ? (state.search ? 'searching' : 'idle') : state.engine,
    status: statusLine(state),
    // The result where the game ended, not over an earlier position looked at.
    result: end && ply === game.length ? end.reason : null,
    over: Boolean(end),
    news: state.news,
    board: {
      fen,
      ply,
      start: game.startFen,
      orientation: state.orientation,
      turn: game.turnAt(ply),
      check: game.inCheckAt(ply),
      lastMove: last ? [last.from, last.to] : undefined,
      movable,
      premove: movable ? null : premoveColour(state),
      dests: movable ? game.dests(ply) : new Map(),
      // The squares as a screen reader reads them, rank 8 first.
      squares: [8, 7, 6, 5, 4, 3, 2, 1].map((rank) => [...'abcdefgh'].map((file) => squareWords(file + rank, pieces[file + rank]))),
    },
    // Said of the position it was asked for, and only while it is shown.
    description: state.description?.fen === fen ? state.description.text : null,
    panel: state.panel,
    moves: list,
    current: state.back !== null ? game.idAt(state.back) : state.node,
    tools: treeTools(state.tree, state.node, state.history.past.length > 0, state.history.future.length > 0),
    edit,
    // The person's arrows and circles of the move shown; in play of the position on the board.
    shapes: edit ? edit.shapes : shapesOf(state.tree.nodes[game.idAt(ply)]),
    gameList: presentGameList(state),
    gameInfo: gameInfo(state.tags),
    opening: state.openings ? openingAt(state.openings, state.tree, state.node) : null,
    lines: presentLines(state),
    linesCount: String(state.lines),
    saved: { games: state.saved, open: state.gameId, renaming: state.renaming, deleted: state.deletedSaved?.record.name ?? null },
    notice: state.notice,
    link: state.link,
    // During a game the engine's score and line are the person's to ask for (showEngine).
    thinking: hideEngine(state, end)
      ? { depth: thinking.depth ?? DASH, score: HIDDEN, nodes: thinking.nodes ?? DASH, speed: thinking.speed ?? DASH, line: HIDDEN }
      : {
        depth: thinking.depth ?? DASH,
        score: thinking.score ?? DASH,
        nodes: thinking.nodes ?? DASH,
        speed: thinking.speed ?? DASH,
        line: thinking.note ?? thinkingLine(thinking, state.figurines) ?? DASH,
      },
    showEngine: Boolean(state.showEngine),
    engineNote: state.engineNote,
    analysing,
    enabled: {
      'new-game': ready,
      analyse: ready && !(state.clock && !end),
      setup: ready,
      'take-back': ready && !analysing && !state.clock && !end && game.moves.some((m) => m.by === 'person'),
      first: ply > 0,
      back: ply > 0,
      forward: ply < game.length,
      last: ply < game.length,
    },
    // A book move is played from the explorer where the person could play it
    // on the board, and in analysis from the position shown.
    book: withOpenings(bookExplorer(game, ply, state.book, analysing ? ready && !state.promotion : Boolean(movable), bookBefore(state, ply)), game.fenAt(ply), state.openings),
    colour: state.colourChoice ?? state.person,
    movetime: String(state.movetime),
    fenError: state.fenError,
    pgn: state.pgnOpen ? gamePgn(state) : null,
    pgnCopied: state.pgnCopied,
    promotion: Boolean(state.promotion),
    analysis: presentAnalysis(state),
    editor: presentEditor(state.editor, state.engine === 'ready'),
    lesson: presentLesson(state),
    figures: presentFigures(state),
    play: presentPlay(state, Boolean(end)),
    options: { sound: state.sound, figurines: state.figurines, theme: state.theme, showEngine: Boolean(state.showEngine), boardSize: state.boardSize ?? null },
  };
}
