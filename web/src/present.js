// What the page shows, worked out from its state alone: the status line, the
// board, the move list, the engine's thinking and which buttons work. Pure
// functions, no DOM: the view (view.js) draws what present() returns, and the
// tests can check it without a browser.
import { bookExplorer } from './book.js';
import { whiteScore } from './game.js';
import { presentAnalysis } from './present-analysis.js';
import { presentPlay } from './present-play.js';
import { figurine, figurineLine, piecesOf, squareWords } from './words.js';

export const COLOUR_NAME = { w: 'White', b: 'Black' };
const DASH = '\u2013';

export const formatNumber = (n) => n.toLocaleString('en-US');

// The ply on the board: in play the latest, or the one looked back at; in
// analysis the one stepped to.
export const shownPly = (state) => (state.mode === 'analysis' ? state.shown : state.back ?? state.game.length);

// How the game ended ({ result, reason }), or null while it goes on: on the
// board, or by time, resignation, agreement or abort.
export const gameEnd = (state) => state.ended ?? state.game.outcome();

// Only on the latest position: a look back shows, it does not play.
export function personMayMove(state) {
  const { game } = state;
  return state.engine === 'ready' && state.mode === 'play' && state.back === null && !state.search && !state.promotion &&
    !gameEnd(state) && game.turn === state.person;
}

// The thinking shown after one more report of a search from the position
// after ply moves, begun elapsedMs ago.
export function thinkingFrom(thinking, info, game, ply, elapsedMs) {
  const shown = { ...thinking };
  if (info.depth !== undefined) shown.depth = String(info.depth);
  if (info.score) shown.score = whiteScore(info.score, game.turnAt(ply));
  if (info.pv) shown.line = game.lineToSan(ply, info.pv);
  if (info.nodes !== undefined) {
    shown.nodes = formatNumber(info.nodes);
    if (info.nps === undefined && elapsedMs > 50) shown.speed = `${formatNumber(Math.round(info.nodes / elapsedMs))} kN/s`;
  }
  if (info.nps !== undefined) shown.speed = `${formatNumber(Math.round(info.nps / 1000))} kN/s`;
  return shown;
}

export function statusLine(state) {
  const { game } = state;
  if (state.engine === 'failed') return state.failure;
  if (state.engine === 'loading') return state.loading ?? 'Loading the engine\u2026';
  if (state.note) return state.note;
  if (state.promotion) return 'Choose the piece to promote to.';
  if (state.reviewing) return `Reviewing the game: ${state.reviewing.next} of ${state.reviewing.total} positions searched\u2026`;
  if (state.mode === 'analysis') {
    return !game.hasMovesAt(state.shown)
      ? 'Analysis: no legal move in the position shown.'
      : 'Analysis: the engine searches the position shown. Step with \u2190 and \u2192 or the buttons; Stop analysis to play on.';
  }
  // The result is said once, in its own place (present().result).
  if (state.back !== null) {
    const at = state.back === 0 ? 'the start' : game.numberedSan(state.back - 1, [game.moves[state.back - 1].san]).join(' ');
    if (gameEnd(state)) return `Looking back at ${at}. End or \u2192 returns to the end of the game.`;
    const yours = !state.search && game.turn === state.person ? ', where it is your move' : '';
    return `Looking back at ${at}; the game goes on. End or \u2192 returns to it${yours}.`;
  }
  // The result is said once, in its own place (present().result).
  if (gameEnd(state)) return '';
  if (state.search) return `Tarnwick is thinking (${COLOUR_NAME[game.turn]})\u2026`;
  if (game.turn === state.person) return `Your move (${COLOUR_NAME[state.person]}).`;
  return '';
}

// The move list: one row per move number, { number, moves: [{ ply, san, book, mark }] },
// a row that starts with Black's move beginning with an ellipsis; mark is
// the review's ({ mark: '??', kind: 'blunder' }) or null.
function moveRows(moves, marks = [], figurines = false) {
  const rows = [];
  moves.forEach((move, i) => {
    if (move.colour === 'w' || rows.length === 0) {
      const number = Number(move.fen.split(' ')[5]) - (move.colour === 'w' ? 0 : 1);
      rows.push({ number, ellipsis: move.colour === 'b', moves: [] });
    }
    rows.at(-1).moves.push({ ply: i + 1, san: figurines ? figurine(move.san) : move.san, book: move.book, mark: marks[i + 1] ?? null });
  });
  return rows;
}

export function present(state) {
  const { game } = state;
  const ply = shownPly(state);
  const ready = state.engine === 'ready';
  const analysing = state.mode === 'analysis';
  const movable = personMayMove(state) ? state.person : null;
  const last = ply > 0 ? game.moves[ply - 1] : null;
  const end = gameEnd(state);
  const thinking = state.thinking;
  const fen = game.fenAt(ply);
  const pieces = piecesOf(fen);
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
      dests: movable ? game.dests() : new Map(),
      // The squares as a screen reader reads them, rank 8 first.
      squares: [8, 7, 6, 5, 4, 3, 2, 1].map((rank) => [...'abcdefgh'].map((file) => squareWords(file + rank, pieces[file + rank]))),
    },
    // Said of the position it was asked for, and only while it is shown.
    description: state.description?.fen === fen ? state.description.text : null,
    panel: state.panel,
    moves: moveRows(game.moves, state.review?.marks, state.figurines),
    current: ply,
    thinking: {
      depth: thinking.depth ?? DASH,
      score: thinking.score ?? DASH,
      nodes: thinking.nodes ?? DASH,
      speed: thinking.speed ?? DASH,
      line: thinking.note ?? (thinking.line && state.figurines ? figurineLine(thinking.line) : thinking.line) ?? DASH,
    },
    engineNote: state.engineNote,
    analysing,
    enabled: {
      'new-game': ready,
      setup: ready,
      analyse: ready && !(state.clock && !end),
      'take-back': ready && !analysing && !state.clock && !end && game.moves.some((m) => m.by === 'person'),
      first: ply > 0,
      back: ply > 0,
      forward: ply < game.length,
      last: ply < game.length,
    },
    // A book move is played from the explorer where the person could play it
    // on the board, and in analysis from the position shown.
    book: bookExplorer(game, ply, state.book, analysing ? ready && !state.promotion : Boolean(movable)),
    colour: state.person,
    movetime: String(state.movetime),
    fenError: state.fenError,
    pgn: state.pgn,
    promotion: Boolean(state.promotion),
    analysis: presentAnalysis(state),
    play: presentPlay(state, Boolean(end)),
    options: { sound: state.sound, figurines: state.figurines, theme: state.theme },
  };
}
