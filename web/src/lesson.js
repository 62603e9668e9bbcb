// "Learn from your mistakes": after a review, the positions where a side
// made a mistake or a blunder, offered one by one for a better move, which
// the engine checks. The data and the verdicts; main.js runs the searches.
// Pure functions, no DOM.
import { markFor, whiteChance } from './review.js';
import { moveFrom } from './tree.js';

const COLOUR_NAME = { w: 'White', b: 'Black' };
// The marks whose positions are offered again.
const KINDS = ['mistake', 'blunder'];

// The moves of side on the main line that the review marked a mistake or a
// blunder, in the order of the game: their node ids.
export function exercisesOf(main, marks, side) {
  return main.moves.filter((move) => move.colour === side && KINDS.includes(marks?.[move.id]?.kind)).map((move) => move.id);
}

// The verdict on a move tried, from the White-side scores of the position
// before it (its best move's) and after it, for the side that moved: good
// when it gives away less than an inaccuracy does.
export function verdictOf(san, beforeCp, afterCp, side) {
  const sign = side === 'w' ? 1 : -1;
  const loss = sign * (whiteChance(beforeCp) - whiteChance(afterCp));
  if (!markFor(loss)) return { good: true, text: `${san} is good: it keeps the chances.` };
  return { good: false, text: `${san} gives away ${Math.round(loss * 100)} points of the chances. Try another move.` };
}

// What the lesson shows, or null: which position of how many, what went
// wrong there, the verdict on the last move tried, the answer once asked.
export function presentLesson(state) {
  const lesson = state.lesson;
  if (!lesson) return null;
  const tree = state.tree;
  const played = tree.nodes[lesson.items[lesson.at]];
  const [, , , , , fullmove] = tree.nodes[played.parent].fen.split(' ');
  const number = `${fullmove}${played.colour === 'w' ? '.' : '...'}`;
  const mark = state.review?.marks?.[played.id]?.mark ?? '';
  const best = state.evals[played.parent]?.best;
  return {
    side: lesson.side,
    title: `${COLOUR_NAME[lesson.side]}'s mistakes: ${lesson.at + 1} of ${lesson.items.length}`,
    prompt: `The game went ${number} ${played.san}${mark}. Find a better move for ${COLOUR_NAME[lesson.side]}.`,
    verdict: lesson.checking ? `The engine checks ${lesson.checking}\u2026` : lesson.verdict?.text ?? null,
    good: lesson.verdict?.good ?? false,
    answer: lesson.revealed ? (best ? `The engine's move: ${moveFrom(tree.nodes[played.parent].fen, best)?.san ?? best}.` : 'The engine has no move to show here.') : null,
    last: lesson.at === lesson.items.length - 1,
  };
}

// Beside the review's marks: each side's average loss and accuracy, and how
// many of its positions can be tried again (none while a lesson runs or a review).
export function presentFigures(state) {
  const figures = state.review?.figures;
  if (!figures) return null;
  const free = !state.lesson && !state.reviewing && state.engine === 'ready';
  return ['w', 'b'].filter((side) => figures[side]).map((side) => ({
    side, name: COLOUR_NAME[side], acpl: figures[side].acpl, accuracy: figures[side].accuracy,
    exercises: exercisesOf(state.main, state.review.marks, side).length, free,
  }));
}
