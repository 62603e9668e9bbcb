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
      // One point per move: the position after it, as White's chances
      // (null while the engine has said nothing of it).
      points: game.moves.map((move, i) => {
        const e = state.evals[move.id];
        const mark = marks[move.id];
        return {
          ply: i + 1,
          id: move.id,
          label: `${game.numberedSan(i, [move.san]).join(' ')}${mark ? mark.mark : ''}${e ? ` (${e.text})` : ''}`,
          white: e ? whiteChance(e.cp) : null,
          mark: mark?.mark ?? null,
          kind: mark?.kind ?? null,
        };
      }),
    },
    review: {
      running: Boolean(reviewing),
      progress: reviewing ? { value: reviewing.next, max: reviewing.total } : null,
      text: reviewing ? `Reviewing: ${reviewing.next} of ${reviewing.total} positions searched` : null,
      // Each side's count of each kind, the least first, once a review is done.
      counts: state.review
        ? ['w', 'b'].map((side) => ({
          side,
          counts: [...THRESHOLDS].reverse().map((t) => ({
            kind: t.kind, mark: t.mark, n: game.moves.filter((m) => m.colour === side && marks[m.id]?.kind === t.kind).length,
          })),
        }))
        : null,
      // Not while a game on the clock goes on: it is looked back at, not analysed.
      possible: state.engine === 'ready' && game.length > 0 && !(state.clock && !(state.ended ?? game.outcome())),
    },
    options: { showBar: state.showBar, showArrow: state.showArrow, reviewTime: String(state.reviewTime) },
    importError: state.importError,
    help: state.help,
  };
}
