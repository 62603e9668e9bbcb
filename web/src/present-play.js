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

// A game may be aborted, with no result, until the person has made a second
// move: the engine's first reply (from its book within some 60 ms) leaves
// the person the time to see it and change their mind.
export function mayAbort(state) {
  let mine = 0;
  for (const move of state.game.moves) if (move.by === 'person' && ++mine === 2) return false;
  return true;
}

const VALUE = { q: 9, r: 5, b: 3, n: 3, p: 1 };
const ORDER = ['q', 'r', 'b', 'n', 'p'];
const FIGURE = { q: '\u265b', r: '\u265c', b: '\u265d', n: '\u265e', p: '\u265f' };

// Each side's material beyond the other's, as lichess shows it beside the
// players: the pieces one side has more of, and the difference in points.
// { w: { pieces: '♟♟', points: 2 }, b: { pieces: '', points: 0 } }
export function materialDifference(fen) {
  const count = { w: {}, b: {} };
  for (const piece of Object.values(piecesOf(fen))) count[piece[0]][piece[1]] = (count[piece[0]][piece[1]] ?? 0) + 1;
  const points = (side) => ORDER.reduce((sum, kind) => sum + (count[side][kind] ?? 0) * VALUE[kind], 0);
  const diff = points('w') - points('b');
  const side = (me, them) => ({
    pieces: ORDER.map((kind) => FIGURE[kind].repeat(Math.max(0, (count[me][kind] ?? 0) - (count[them][kind] ?? 0)))).join(''),
    points: Math.max(0, me === 'w' ? diff : -diff),
  });
  return { w: side('w', 'b'), b: side('b', 'w') };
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

// The two players beside the board, the one at the top first: their names
// and the material each has beyond the other in the position shown.
function players(state) {
  const { game } = state;
  const ply = state.mode === 'analysis' ? state.shown : state.back ?? game.length;
  const material = materialDifference(game.fenAt(ply));
  const name = (side) => (state.mode === 'analysis' || !state.live ? SIDE[side] : side === state.person ? `You (${SIDE[side]})` : `Tarnwick (${SIDE[side]})`);
  const top = state.orientation === 'w' ? 'b' : 'w';
  return [top, other(top)].map((side) => ({ side, name: name(side), pieces: material[side].pieces, points: material[side].points }));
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
      resign: playing && state.live && game.length > 0,
      'offer-draw': playing && state.live && game.length > 0,
      abort: playing && state.live && mayAbort(state) && (game.length > 0 || Boolean(state.search)),
    },
    // After a game against the engine: the rematch and its analysis.
    after: state.mode === 'play' && over && state.engine === 'ready' && state.live,
    confirming: playing ? state.confirming : null,
    players: players(state),
    gameId: state.gameId,
  };
}
