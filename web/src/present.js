// What the page shows, worked out from its state alone: the status line, the
// board, the move list, the engine's thinking and which buttons work. Pure
// functions, no DOM: the view (view.js) draws what present() returns, and the
// tests can check it without a browser.
import { bookExplorer } from './book.js';
import { START_FEN, whiteScore } from './game.js';
import { linesShown } from './lines.js';
import { openingOf, openingReached } from './openings.js';
import { writePgn } from './pgn.js';
import { presentEditor } from './editor.js';
import { presentFigures, presentLesson } from './lesson.js';
import { presentAnalysis } from './present-analysis.js';
import { presentPlay } from './present-play.js';
import { presentEdit, presentGameList } from './present-study.js';
import { figurine, figurineLine, piecesOf, squareWords } from './words.js';
import { moveList, treeTools } from './present-moves.js';
import { ROOT, moveFrom, pathTo } from './tree.js';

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

// The move list in figurines.
function figurineList(items) {
  return items.map((item) => {
    if (item.kind === 'row') return { ...item, moves: item.moves.map((m) => ({ ...m, san: figurine(m.san) })) };
    if (item.kind === 'variations') return { ...item, lines: item.lines.map((line) => line.map((t) => (t.kind === 'move' ? { ...t, text: figurineLine(t.text) } : t))) };
    return item;
  });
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
  return writePgn(state.tree, { tags, result, evals: state.evals, marks: state.review?.marks });
}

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
  if (state.lesson) return 'Find a better move: play it on the board, and the engine checks it.';
  if (state.mode === 'analysis') {
    return !game.hasMovesAt(state.shown)
      ? 'Analysis: no legal move in the position shown.'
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
  if (state.search) return `Tarnwick is thinking (${COLOUR_NAME[game.turn]})\u2026`;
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
  const list = moveList(state.tree, state.back !== null ? game.idAt(state.back) : state.node, state.review?.marks);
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
      dests: movable ? game.dests(ply) : new Map(),
      // The squares as a screen reader reads them, rank 8 first.
      squares: [8, 7, 6, 5, 4, 3, 2, 1].map((rank) => [...'abcdefgh'].map((file) => squareWords(file + rank, pieces[file + rank]))),
    },
    // Said of the position it was asked for, and only while it is shown.
    description: state.description?.fen === fen ? state.description.text : null,
    panel: state.panel,
    moves: state.figurines ? figurineList(list) : list,
    current: state.back !== null ? game.idAt(state.back) : state.node,
    tools: treeTools(state.tree, state.node, state.history.past.length > 0, state.history.future.length > 0),
    edit,
    // The person's arrows and circles of the move shown, in analysis.
    shapes: edit?.shapes ?? [],
    gameList: presentGameList(state),
    gameInfo: gameInfo(state.tags),
    opening: state.openings ? openingReached(state.openings, pathTo(state.tree, state.node).map((id) => state.tree.nodes[id].fen)) : null,
    lines: presentLines(state),
    linesCount: String(state.lines),
    saved: { games: state.saved, open: state.gameId, renaming: state.renaming, deleted: state.deletedSaved?.record.name ?? null },
    notice: state.notice,
    link: state.link,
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
    colour: state.person,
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
    options: { sound: state.sound, figurines: state.figurines, theme: state.theme },
  };
}
