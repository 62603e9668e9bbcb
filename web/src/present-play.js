// What a game against the engine shows beyond the board, from the state
// alone: the clocks, the level, how the game ended in words, what the engine
// says to a draw offer, and what is announced after each move. Pure, as
// present.js.
import { formatClock, remaining } from './clock.js';
import { piecesOf, moveWords } from './words.js';

const SIDE = { w: 'White', b: 'Black' };
const other = (side) => (side === 'w' ? 'b' : 'w');

// The engine takes a draw when its last search scored its own side at
// +0.25 or less and the game has reached move 10 (by the numbers of its
// moves, so a position set up late in a game counts them).
export const DRAW_SCORE_CP = 25;
export const DRAW_FROM_MOVE = 10;

export function takesDraw(state) {
  const fullmove = Number(state.game.fenAt(state.game.length).split(' ')[5]);
  return state.engineCp !== null && state.engineCp <= DRAW_SCORE_CP && fullmove >= DRAW_FROM_MOVE;
}

// A game may be aborted, with no result, until both sides have moved.
export function mayAbort(state) {
  const { moves } = state.game;
  return !(moves.some((m) => m.by === 'person') && moves.some((m) => m.by === 'engine'));
}

// The end when side's flag has fallen: a loss, unless the other side has
// nothing but its king left to mate with.
export function endOnTime(game, side) {
  const winner = other(side);
  const pieces = Object.values(piecesOf(game.fenAt(game.length))).filter((p) => p[0] === winner);
  if (pieces.length === 1) return { result: '1/2-1/2', reason: `${SIDE[side]} ran out of time, but ${SIDE[winner]} has only the king left. Draw.` };
  return { result: winner === 'w' ? '1-0' : '0-1', reason: `${SIDE[side]} ran out of time. ${SIDE[winner]} wins.` };
}

// What is said and sounded after a move: "White: Knight to f3." and the
// result when it ended the game.
export function moveNews(move, end) {
  const text = `${SIDE[move.colour]}: ${moveWords(move.san)}.${end ? ` ${end.reason}` : ''}`;
  const sound = end ? 'end' : /[+#]$/.test(move.san) ? 'check' : move.san.includes('x') ? 'capture' : 'move';
  return { text, sound };
}

export function presentPlay(state, over) {
  const { clock, game } = state;
  const playing = state.mode === 'play' && state.engine === 'ready' && !over;
  return {
    clocks: clock
      ? ['w', 'b'].map((side) => {
        const left = remaining(clock, side, state.now);
        return {
          side,
          name: side === state.person ? `You (${SIDE[side]})` : `Tarnwick (${SIDE[side]})`,
          text: formatClock(left),
          running: clock.running === side && !over,
          low: left < 10000,
        };
      })
      : null,
    level: String(state.level),
    timeControl: state.timeControl,
    custom: state.timeControl === 'custom' ? state.custom : null,
    enabled: {
      resign: playing && game.length > 0,
      'offer-draw': playing && game.length > 0,
      abort: playing && mayAbort(state) && (game.length > 0 || Boolean(state.search)),
    },
  };
}
