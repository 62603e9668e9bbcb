// A random legal game of a given length from the start position, the same
// for the same seed: a game that has not ended by then (it keeps away from
// mates, the fifty-move rule and repetitions that would end it early).
import { Chess } from 'chess.js';

export function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function randomGame(plies, seed = 1, { allowEnd = false } = {}) {
  for (let attempt = 0; ; attempt++) {
    const random = seeded(seed + attempt * 7919);
    const chess = new Chess();
    const ucis = [];
    while (ucis.length < plies) {
      let moves = chess.moves({ verbose: true });
      // Late in the fifty moves, a pawn move or a capture if there is one.
      if (!allowEnd && Number(chess.fen().split(' ')[4]) > 60) {
        const resetting = moves.filter((m) => m.piece === 'p' || m.captured);
        if (resetting.length) moves = resetting;
      }
      if (!allowEnd) moves = moves.filter((m) => { chess.move(m); const over = chess.isGameOver(); chess.undo(); return !over; });
      if (moves.length === 0) break;
      const move = moves[Math.floor(random() * moves.length)];
      chess.move(move);
      ucis.push(move.from + move.to + (move.promotion ?? ''));
      if (allowEnd && chess.isGameOver()) break;
    }
    if (ucis.length === plies || allowEnd) return ucis;
  }
}
