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
//   total, playable, ply }. known: { position, moves } from the engine, or null;
// it counts only when it was asked for this very position command (a
// position reached by other moves has other book lines, or none).
export function bookExplorer(game, ply, known, playable) {
  const empty = { moves: [], total: 0, playable: false, ply };
  const position = game.positionCommand(ply);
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
  return { state: 'moves', moves, total, playable, ply };
}
