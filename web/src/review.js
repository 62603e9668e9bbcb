// The numbers behind the evaluation bar, the graph and the game review:
// the engine's scores as White's chances, and each move marked by how much
// of its side's chances it gave away.

// A mate counts as this many centipawns: beyond any material score, so that
// a mate found or allowed always weighs more than a piece.
const MATE_CP = 10000;

// An engine score ({ cp } or { mate }, from the side to move) in centipawns
// from White's side.
export function whiteCp(score, turn) {
  const sign = turn === 'w' ? 1 : -1;
  if (score.mate !== undefined) return sign * (score.mate > 0 ? MATE_CP : -MATE_CP);
  return sign * score.cp;
}

// White's chances in a position of that score: 0 (Black wins) to 1 (White
// wins), a half for equality. A logistic curve: +1.00 gives White 0.64,
// +3.00 gives 0.85, a mate 1.
export function whiteChance(cp) {
  return 1 / (1 + 10 ** (-cp / 400));
}

// A move is marked by the chances its side had before it (the engine's
// score of the position before, that is with its best move) less those it
// has after it. Documented in the README and the page's help.
export const THRESHOLDS = [
  { mark: '??', kind: 'blunder', loss: 0.3 },
  { mark: '?', kind: 'mistake', loss: 0.2 },
  { mark: '?!', kind: 'inaccuracy', loss: 0.1 },
];

// The mark of a move that gave away loss of its side's chances, or null.
export function markFor(loss) {
  return THRESHOLDS.find((t) => loss >= t.loss - 1e-9) ?? null;
}

// The score of a position with no legal move, without a search: the side to
// move is mated, or it is stalemate.
export function finalCp(inCheck, turn) {
  if (!inCheck) return 0;
  return turn === 'w' ? -MATE_CP : MATE_CP;
}

// The marks of a game from the scores of its positions: cps[ply] is the
// White-side score of the position after ply moves (cps[0] the start),
// movers[ply] the colour that played move ply. Gives marks[ply] (a
// THRESHOLDS entry or null) for each move and each side's count of each kind.
export function reviewGame(cps, movers) {
  const marks = [null];
  const counts = { w: {}, b: {} };
  for (const side of ['w', 'b']) for (const t of THRESHOLDS) counts[side][t.kind] = 0;
  for (let ply = 1; ply < cps.length; ply++) {
    const side = movers[ply];
    const before = whiteChance(cps[ply - 1]);
    const after = whiteChance(cps[ply]);
    const mark = markFor(side === 'w' ? before - after : after - before);
    marks.push(mark);
    if (mark) counts[side][mark.kind] += 1;
  }
  return { marks, counts };
}
