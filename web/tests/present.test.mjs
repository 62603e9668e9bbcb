// What the page shows follows from its state alone: present() without a browser.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Game } from '../src/game.js';
import { present } from '../src/present.js';
import { gameOfLine, mainLine, treeOfGame } from '../src/tree.js';

// The state's game as the page keeps it: a move tree, the node shown (after
// shown moves of the main line) and the line through it.
const withTree = (game, shown = game.length) => {
  const tree = treeOfGame(game);
  const line = mainLine(tree);
  const played = gameOfLine(tree, line);
  return { tree, game: played, main: played, node: line[shown], shown };
};
const base = () => ({
  engine: 'ready', failure: null, ...withTree(new Game()), history: { past: [], future: [] }, person: 'w', orientation: 'w', movetime: 1000,
  mode: 'play', search: null, thinking: {}, note: null, fenError: null, pgnOpen: false, promotion: null, created: 0,
  evals: {}, showBar: true, showArrow: true, reviewTime: 1000, reviewing: null, review: null, tags: null, importError: null, help: false,
  lines: 1, multi: null, openings: null, saved: [], renaming: null, notice: null, link: null,
  level: 8, timeControl: 'none', custom: { minutes: 10, increment: 5 }, clock: null, now: 0, ended: null, engineCp: null, news: null,
  back: null, description: null, panel: 'game', sound: true, figurines: false, theme: 'system', live: true, colourChoice: 'w',
});
const afterMoves = (ucis) => {
  const game = new Game();
  ucis.forEach((uci, i) => game.playUci(uci, i % 2 ? 'engine' : 'person'));
  return game;
};

describe('the status line and the board follow the state', () => {
  const cases = [
    // While the engine loads the person may move (it answers once ready), not while the page prepares its host.
    { name: 'loading', state: { engine: 'loading' }, status: /^Loading the engine/, movable: 'w', engine: 'loading' },
    { name: 'preparing the host', state: { engine: 'loading', loading: 'Preparing the engine for this host: the page reloads once' },
      status: /^Preparing/, movable: null, engine: 'loading' },
    { name: 'failed', state: { engine: 'failed', failure: 'No engine.' }, status: /^No engine\.$/, movable: null, engine: 'failed' },
    { name: 'the person to move', state: {}, status: /^Your move \(White\)\.$/, movable: 'w', engine: 'idle' },
    { name: 'the engine thinking', state: { person: 'b', search: { kind: 'move', ply: 0 } },
      status: /^Tarnwick is thinking \(White\)/, movable: null, engine: 'searching' },
    { name: 'a note wins over the rest', state: { note: '"Ke2" is not a legal move here.' }, status: /Ke2/, movable: 'w', engine: 'idle' },
    { name: 'choosing a promotion', state: { promotion: { from: 'a7', to: 'a8' } }, status: /promote/, movable: null, engine: 'idle' },
    // The result is said once, in its own place, and only where the game ended.
    { name: 'mate', state: withTree(afterMoves(['f2f3', 'e7e5', 'g2g4', 'd8h4'])),
      status: /^$/, movable: null, engine: 'idle', result: /^Checkmate\. Black wins\.$/ },
    { name: 'analysis of a mate', state: { ...withTree(afterMoves(['f2f3', 'e7e5', 'g2g4', 'd8h4']), 4), mode: 'analysis' },
      status: /no legal move/, movable: null, engine: 'idle', result: /^Checkmate\. Black wins\.$/ },
    // In analysis the board takes a move of the side to move, for the move tree.
    // On a touch screen the analysis speaks of the buttons, not of keys the screen has not.
    { name: 'analysis on a touch screen', state: { ...withTree(afterMoves(['e2e4', 'e7e5']), 1), mode: 'analysis', touch: true },
      status: /^Analysis: .*step with the buttons under the board, pick a variation in the list\.$/, movable: 'b', engine: 'idle' },
    { name: 'analysis before the mate', state: { ...withTree(afterMoves(['f2f3', 'e7e5', 'g2g4', 'd8h4']), 1), mode: 'analysis',
      search: { kind: 'analysis', ply: 1 } }, status: /^Analysis: the engine searches/, movable: 'b', engine: 'searching' },
    { name: 'a game resigned', state: { ...withTree(afterMoves(['e2e4', 'e7e5'])), ended: { result: '0-1', reason: 'You resigned. Black wins.' } },
      status: /^$/, movable: null, engine: 'idle', result: /^You resigned\. Black wins\.$/ },
    // Looking back during a game: the earlier position, which takes no move, and the way back.
    { name: 'a look back while it is the person\'s move', state: { ...withTree(afterMoves(['e2e4', 'e7e5'])), back: 1 },
      status: /^Looking back at 1\. e4; the game goes on\. End or → returns to it, where it is your move\.$/, movable: null, engine: 'idle' },
    { name: 'a look back while the engine thinks', state: { ...withTree(afterMoves(['e2e4'])), back: 0, search: { kind: 'move', ply: 1 } },
      status: /^Looking back at the start; the game goes on\. End or → returns to it\.$/, movable: null, engine: 'searching' },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const shown = present({ ...base(), ...c.state });
      assert.match(shown.status, c.status);
      assert.equal(shown.board.movable, c.movable);
      assert.equal(shown.board.dests.size > 0, c.movable !== null);
      assert.equal(shown.engine, c.engine);
      if (c.result) assert.match(shown.result, c.result);
      else assert.equal(shown.result, null);
    });
  }
});

describe('analysis shows the position stepped to', () => {
  it('the board, the current move and the step buttons', () => {
    const played = afterMoves(['e2e4', 'e7e5', 'g1f3']);
    const table = [
      [0, { first: false, back: false, forward: true, last: true }],
      [2, { first: true, back: true, forward: true, last: true }],
      [3, { first: true, back: true, forward: false, last: false }],
    ];
    for (const [ply, steps] of table) {
      const state = { ...base(), ...withTree(played, ply), mode: 'analysis' };
      const shown = present(state);
      assert.equal(shown.board.fen, played.fenAt(ply), `ply ${ply}`);
      assert.equal(shown.current, state.node);
      for (const [button, on] of Object.entries(steps)) assert.equal(shown.enabled[button], on, `${button} at ply ${ply}`);
      assert.equal(shown.enabled['take-back'], false);
    }
    // The move list: numbered rows of two moves.
    assert.deepEqual(present({ ...base(), ...withTree(played) }).moves.map((row) => [row.number, row.moves.map((m) => m.san)]),
      [[1, ['e4', 'e5']], [2, ['Nf3']]]);
  });
});

// What present() keeps from one render to the next (the list's rows, the
// graph's points, the PGN) follows every change of what it was made from.
describe('the parts kept between renders follow the state', () => {
  it('the PGN, the graph and the list after a new score, a review\'s mark, a move and a step', () => {
    const played = afterMoves(['e2e4', 'e7e5', 'g1f3']);
    const state = { ...base(), ...withTree(played), mode: 'analysis', pgnOpen: true };
    const [, first, second] = mainLine(state.tree);
    const before = present(state);
    assert.doesNotMatch(before.pgn, /%eval/);
    assert.equal(present(state).analysis.graph.points, before.analysis.graph.points, 'the same points while nothing changed');

    // A score comes as a new evals object (main.js: setEval).
    state.evals = { ...state.evals, [first]: { cp: 35, text: '+0.35', best: 'e7e5', analysed: true } };
    const scored = present(state);
    assert.match(scored.pgn, /1\. e4 \{ \[%eval 0\.35\] \}/);
    assert.equal(scored.analysis.graph.points[0].label, '1. e4 (+0.35)');
    assert.equal(scored.analysis.graph.points[1], before.analysis.graph.points[1], 'an unchanged point is kept');

    state.review = { marks: { [second]: { mark: '?', kind: 'mistake' } }, figures: {} };
    const marked = present(state);
    assert.match(marked.pgn, /e5 \$2/);
    assert.equal(marked.moves[0].moves[1].mark.mark, '?');
    assert.equal(marked.moves[1], scored.moves[1], 'the row the mark is not in is kept');

    // A step changes no item of the list: the view marks the move shown.
    const stepped = present({ ...state, ...withTree(played, 1), tree: state.tree, node: first });
    assert.equal(stepped.moves, marked.moves);
    assert.equal(stepped.current, first);
  });
});
