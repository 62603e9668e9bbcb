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

// A move's accuracy, 0 to 100, from the chances it gave away: 100 for
// none, 64 for an inaccuracy's 0.10, 41 for a mistake's 0.20, 26 for a
// blunder's 0.30. Documented in the README and the page's help.
export const moveAccuracy = (loss) => 100 * Math.exp(-4.5 * Math.max(0, loss));

// In the average loss in centipawns a score counts as at most ten pawns
// either way: a mate let go in a won position is no loss of a hundred pawns.
const LOSS_CAP_CP = 1000;
const capped = (cp) => Math.max(-LOSS_CAP_CP, Math.min(LOSS_CAP_CP, cp));

// The marks of a game from the scores of its positions: cps[ply] is the
// White-side score of the position after ply moves (cps[0] the start),
// movers[ply] the colour that played move ply. Gives marks[ply] (a
// THRESHOLDS entry or null) for each move, each side's count of each kind,
// and each side's figures (null for a side without a move): its moves, the
// average centipawns a move lost (acpl) and its accuracy, the mean of its
// moves' accuracies (moveAccuracy), both rounded.
export function reviewGame(cps, movers) {
  const marks = [null];
  const counts = { w: {}, b: {} };
  const sums = { w: { moves: 0, cp: 0, accuracy: 0 }, b: { moves: 0, cp: 0, accuracy: 0 } };
  for (const side of ['w', 'b']) for (const t of THRESHOLDS) counts[side][t.kind] = 0;
  for (let ply = 1; ply < cps.length; ply++) {
    const side = movers[ply];
    const sign = side === 'w' ? 1 : -1;
    const loss = sign * (whiteChance(cps[ply - 1]) - whiteChance(cps[ply]));
    const mark = markFor(loss);
    marks.push(mark);
    if (mark) counts[side][mark.kind] += 1;
    const sum = sums[side];
    sum.moves += 1;
    sum.cp += Math.max(0, sign * (capped(cps[ply - 1]) - capped(cps[ply])));
    sum.accuracy += moveAccuracy(loss);
  }
  const figures = {};
  for (const [side, { moves, cp, accuracy }] of Object.entries(sums))
    figures[side] = moves ? { moves, acpl: Math.round(cp / moves), accuracy: Math.round(accuracy / moves) } : null;
  return { marks, counts, figures };
}
