// The engine's opening book as the page sees it: the engine's "book" command
// lists the moves its book offers in the game set up by the last "position",
// one "<uci> <lines>" line each (most lines first), and nothing out of the
// book. Pure functions, no DOM and no engine: the client (engine-client.js)
// collects the lines, present() shows them through bookExplorer().
import { Chess } from 'chess.js';

const BOOK_LINE = /^([a-h][1-8][a-h][1-8][qrbn]?) (\d+)$/;

// One line of the engine's answer to "book": { uci, lines }, or null for any
// other line.
export function parseBookLine(line) {
  const match = BOOK_LINE.exec(line);
  return match ? { uci: match[1], lines: Number(match[2]) } : null;
}

// Whether the engine's answer to a go came out of its book. This is not
// guessed from the answer (a book move comes with no "info" line, but so
// could a search stopped at once): the engine plays from its book before a
// go, other than one with searchmoves or mate, exactly when its book is in
// use (the OwnBook option on, and the position set up from the start
// position, which every "position startpos" re-arms) and "book", asked for
// that same position, listed moves. Its answer is then one of them. listed:
// the answer to "book" just before the go (null when it was not asked).
export function playedFromBook({ ownBook, goCommand, listed, move }) {
  if (!ownBook || !listed || listed.length === 0) return false;
  if (/\b(searchmoves|mate)\b/.test(goCommand)) return false;
  // A book move is written with its two squares only.
  return listed.some((m) => m.uci === move);
}

// The move's standard notation in the position, or null when it is not legal there.
function sanOf(fen, uci) {
  try {
    return new Chess(fen).move({ from: uci.slice(0, 2), to: uci.slice(2, 4), promotion: uci[4] ?? 'q' }).san;
  } catch {
    return null;
  }
}

// What the explorer shows for the position after ply moves of the game:
// { state: 'moves'|'out'|'set-up'|'unknown', moves: [{ uci, san, lines, share }],
//   total, reached, playable, ply }. known: { position, moves } from the engine, or null;
// it counts only when it was asked for this very position command (a
// position reached by other moves has other book lines, or none). before:
// the same for the position one move earlier, when known: its count for the
// move played is how many lines reach this position (reached), some of
// which may end here, so that total, the lines that go on, can be fewer.
export function bookExplorer(game, ply, known, playable, before = null) {
  const position = game.positionCommand(ply);
  let reached = null;
  if (ply > 0 && before && before.position === game.positionCommand(ply - 1)) {
    reached = before.moves.find((m) => m.uci === game.moves[ply - 1].uci)?.lines ?? null;
  }
  const empty = { moves: [], total: 0, reached, playable: false, ply };
  if (!position.startsWith('position startpos')) return { ...empty, state: 'set-up' };
  if (!known || known.position !== position) return { ...empty, state: 'unknown' };
  const fen = game.fenAt(ply);
  const moves = [];
  for (const { uci, lines } of known.moves) {
    const san = sanOf(fen, uci);
    if (san) moves.push({ uci, san, lines });
  }
  if (moves.length === 0) return { ...empty, state: 'out' };
  const total = moves.reduce((sum, m) => sum + m.lines, 0);
  for (const m of moves) m.share = `${(100 * m.lines / total).toFixed(1)}%`;
  return { state: 'moves', moves, total, reached, playable, ply };
}

const NOTES = {
  unknown: 'Looking up the book\u2026',
  out: 'Out of the book: no book line goes on from this position.',
  'set-up': "The book's lines begin at the start position; this game was set up from another.",
};
const count = (n) => n.toLocaleString('en-US');

// What the explorer says of bookExplorer()'s answer: the lines that go on
// from here, and those of the move played to get here (its count in the
// position before) that end here, so that the two counts agree.
export function bookNote({ state, total, reached }) {
  const ended = reached === null ? 0 : reached - (state === 'moves' ? total : 0);
  if (state === 'out' && ended > 0) {
    return `Out of the book: the ${ended === 1 ? 'one line' : `${count(ended)} lines`} of the book that reached this position end here.`;
  }
  if (state !== 'moves') return NOTES[state];
  const goOn = total === 1 ? 'One book line goes on' : `${count(total)} book lines go on`;
  const endHere = ended > 0 ? ` (${count(reached)} reached this position; ${ended === 1 ? 'one ends' : `${count(ended)} end`} here)` : '';
  return `${goOn} from here${endHere}; click a move to play it.`;
}
