// What the analysis tools show, from the page's state alone: the evaluation
// bar, the best-move arrow, the graph of the game, the review's progress and
// counts, the import box and the help panel. Pure, as present.js.
import { THRESHOLDS, whiteChance } from './review.js';

// The graph and the review cover the main line (state.main); the bar and
// the arrow follow the node shown.
export function presentAnalysis(state) {
  const game = state.main;
  const analysing = state.mode === 'analysis';
  // Not in a lesson's position until its answer is asked for: the bar and the arrow would give it away.
  const known = analysing && (!state.lesson || state.lesson.revealed) ? state.evals[state.node] : undefined;
  const marks = state.review?.marks ?? {};
  const reviewing = state.reviewing;
  const onMain = game.ids?.indexOf(state.node) ?? -1;
  return {
    bar: {
      visible: analysing && state.showBar,
      known: Boolean(known),
      white: known ? whiteChance(known.cp) : 0.5,
      text: known?.text ?? '',
      flipped: state.orientation === 'b',
    },
    arrow: analysing && state.showArrow && known?.best ? { orig: known.best.slice(0, 2), dest: known.best.slice(2, 4) } : null,
    graph: {
      current: onMain > 0 ? onMain : 0,
      points: graphPoints(game, state.evals, marks),
      // In play while the engine looks for its move: its answer comes soon, and the graph is drawn once for both.
      waiting: state.search?.kind === 'move',
    },
    review: {
      running: Boolean(reviewing),
      progress: reviewing ? { value: reviewing.next, max: reviewing.total } : null,
      text: reviewing ? `Reviewing: ${reviewing.next} of ${reviewing.total} positions searched` : null,
      // Each side's count of each kind, the least first, once a review is done.
      counts: state.review ? reviewCounts(game, marks) : null,
      // Not while a game on the clock goes on: it is looked back at, not analysed.
      possible: state.engine === 'ready' && game.length > 0 && !(state.clock && !(state.ended ?? game.outcome())),
    },
    options: { showBar: state.showBar, showArrow: state.showArrow, reviewTime: String(state.reviewTime) },
    importError: state.importError,
    help: state.help,
  };
}

// One point per move of the graph: the position after it, as White's
// chances (null while the engine has said nothing of it). A point is kept
// by its move while its score and mark are the same, and the list while
// every point is: a step or a new score costs no label written again.
const pointKept = new WeakMap();
let lastPoints = [];
function graphPoints(game, evals, marks) {
  let same = lastPoints.length === game.moves.length;
  const points = game.moves.map((move, i) => {
    const e = evals[move.id];
    const mark = marks[move.id];
    const kept = pointKept.get(move);
    let point = kept?.ply === i + 1 && kept.e === e && kept.mark === mark ? kept.point : null;
    if (!point) {
      point = {
        ply: i + 1,
        id: move.id,
        label: `${game.numberedSan(i, [move.san]).join(' ')}${mark ? mark.mark : ''}${e ? ` (${e.text})` : ''}`,
        white: e ? whiteChance(e.cp) : null,
        mark: mark?.mark ?? null,
        kind: mark?.kind ?? null,
      };
      pointKept.set(move, { ply: i + 1, e, mark, point });
    }
    if (point !== lastPoints[i]) same = false;
    return point;
  });
  if (!same) lastPoints = points;
  return lastPoints;
}

// Each side's count of each kind of move, the least first.
let lastCounts = { game: null, marks: null, counts: null };
function reviewCounts(game, marks) {
  if (lastCounts.game !== game || lastCounts.marks !== marks) {
    lastCounts = {
      game,
      marks,
      counts: ['w', 'b'].map((side) => ({
        side,
        counts: [...THRESHOLDS].reverse().map((t) => ({
          kind: t.kind, mark: t.mark, n: game.moves.filter((m) => m.colour === side && marks[m.id]?.kind === t.kind).length,
        })),
      })),
    };
  }
  return lastCounts.counts;
}
