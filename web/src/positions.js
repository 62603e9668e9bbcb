// What the page needs to know of a position (its legal moves for the board,
// whether it is check, how a game ending there ends), worked out once per
// position and kept: a step, a redraw or a report of the engine asks again
// for the same few positions, and chess.js's verbose move list (standard
// notation and a FEN for every move) costs a millisecond or more each time.
import { Chess } from 'chess.js';

const KEPT = 256;
const known = new Map();

const square = (index) => String.fromCharCode(97 + (index & 7)) + (8 - (index >> 4));

// chess.js's own list of legal moves, without the notation it adds for each;
// its public verbose list where that is not there.
function listMoves(chess) {
  if (typeof chess._moves === 'function') {
    return chess._moves({ legal: true }).map((m) => ({ from: square(m.from), to: square(m.to), promotion: m.promotion }));
  }
  return chess.moves({ verbose: true }).map((m) => ({ from: m.from, to: m.to, promotion: m.promotion }));
}

// { dests: Map(from -> [to]), promotions: Set('e7e8'), count, check, chess } for a FEN.
export function position(fen) {
  let found = known.get(fen);
  if (found) {
    // Most recently used last: the oldest goes first when the cache is full.
    known.delete(fen);
    known.set(fen, found);
    return found;
  }
  const chess = new Chess(fen);
  const dests = new Map();
  const promotions = new Set();
  let count = 0;
  for (const move of listMoves(chess)) {
    count += 1;
    if (!dests.has(move.from)) dests.set(move.from, []);
    const to = dests.get(move.from);
    if (!to.includes(move.to)) to.push(move.to);
    if (move.promotion) promotions.add(move.from + move.to);
  }
  found = { dests, promotions, count, check: chess.inCheck(), chess };
  known.set(fen, found);
  if (known.size > KEPT) known.delete(known.keys().next().value);
  return found;
}

// The part of a FEN that a repetition compares: the pieces, the side to
// move, castling and the en passant square (chess.js writes that one only
// when a capture there is legal).
export const repetitionKey = (fen) => fen.slice(0, fen.lastIndexOf(' ', fen.lastIndexOf(' ') - 1));
