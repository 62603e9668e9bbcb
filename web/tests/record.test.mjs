// The game record the page keeps as moves are added (the tree's nodes taken
// as they are, positions known once each) against chess.js playing the same
// moves again from the start, on random games and a few that end by rule.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Chess } from 'chess.js';
import { Game, START_FEN } from '../src/game.js';
import { ROOT, addMove, gameOfLine, lineThrough, moveFrom, newTree } from '../src/tree.js';
import { randomGame, seeded } from './random-game.mjs';

// What chess.js says of the position it reached playing every move from the start.
function told(chess) {
  const dests = new Map();
  const promotions = new Set();
  for (const m of chess.moves({ verbose: true })) {
    if (!dests.has(m.from)) dests.set(m.from, []);
    if (!dests.get(m.from).includes(m.to)) dests.get(m.from).push(m.to);
    if (m.promotion) promotions.add(m.from + m.to);
  }
  let end = null;
  if (chess.isCheckmate()) end = chess.turn() === 'w' ? '0-1' : '1-0';
  else if (chess.isStalemate() || chess.isInsufficientMaterial() || chess.isThreefoldRepetition() || chess.isDrawByFiftyMoves()) end = '1/2-1/2';
  return { fen: chess.fen(), check: chess.inCheck(), dests, promotions, end, moves: chess.moves().length };
}

const sorted = (dests) => [...dests].map(([from, to]) => [from, to.slice().sort()]).sort();

// Builds the game move by move as the page does (a tree, the line through its
// last node) and checks every position against the replay.
function checkGame(start, ucis) {
  let tree = newTree(start);
  let at = ROOT;
  const chess = new Chess(start);
  for (let ply = 0; ply <= ucis.length; ply++) {
    const game = gameOfLine(tree, lineThrough(tree, at));
    if (ply > 0) chess.move({ from: ucis[ply - 1].slice(0, 2), to: ucis[ply - 1].slice(2, 4), promotion: ucis[ply - 1][4] });
    const truth = told(chess);
    const where = `ply ${ply} of ${ucis.slice(0, ply).join(' ')}`;
    assert.equal(game.length, ply, where);
    assert.equal(game.fenAt(ply), truth.fen, where);
    assert.equal(game.inCheckAt(ply), truth.check, where);
    assert.equal(game.hasMovesAt(ply), truth.moves > 0, where);
    assert.deepEqual(sorted(game.dests(ply)), sorted(truth.dests), where);
    for (const [from, to] of game.dests(ply)) for (const square of to) assert.equal(game.isPromotion(from, square, ply), truth.promotions.has(from + square), where);
    assert.equal(game.outcome()?.result ?? null, truth.end, where);
    if (ply === ucis.length) break;
    const made = moveFrom(tree.nodes[at].fen, ucis[ply]);
    ({ tree, id: at } = addMove(tree, at, made));
    // The same move played on a Game of its own gives the same record.
    const own = new Game(start, game.moves.slice());
    assert.deepEqual(own.playUci(ucis[ply], 'person'), { ...made, by: 'person', book: false }, where);
  }
}

describe('the game record kept move by move', () => {
  it('says what a replay from the start says, on random games', () => {
    const random = seeded(7);
    for (let i = 0; i < 8; i++) checkGame(START_FEN, randomGame(40 + Math.floor(random() * 300), 100 + i, { allowEnd: true }));
  });

  it('ends games by repetition, the fifty-move rule, mate, stalemate and bare kings as the rules do', () => {
    const shuffle = ['g1f3', 'g8f6', 'f3g1', 'f6g8', 'g1f3', 'g8f6', 'f3g1', 'f6g8'];
    const cases = [
      [START_FEN, shuffle, '1/2-1/2'],
      // The start position stands a third time only after the eighth move, not before.
      [START_FEN, shuffle.slice(0, 7), null],
      [START_FEN, ['e2e4', 'e7e5', ...shuffle], '1/2-1/2'],
      ['4k3/8/8/8/8/8/8/R3K3 w - - 99 80', ['a1a2'], '1/2-1/2'],
      ['4k3/8/8/8/8/8/8/R3K3 w - - 98 80', ['a1a2'], null],
      [START_FEN, ['f2f3', 'e7e5', 'g2g4', 'd8h4'], '0-1'],
      ['7k/5Q2/6K1/8/8/8/8/8 w - - 0 1', ['f7f6', 'h8g8', 'f6g7'], '1-0'],
      ['k7/8/2K5/8/8/8/8/1Q6 w - - 0 1', ['b1b6'], '1/2-1/2'],
      ['4k3/8/8/8/8/8/4r3/4K3 w - - 0 1', ['e1e2'], '1/2-1/2'],
      // A promotion, and en passant captures on both sides.
      ['4k3/1P6/8/8/8/8/8/4K3 w - - 0 1', ['b7b8r'], null], ['4k3/1P6/8/8/8/8/8/4K3 w - - 0 1', ['b7b8n'], '1/2-1/2'],
      ['4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2', ['e5d6'], null],
      ['4k3/8/8/8/3Pp3/8/8/4K3 b - d3 0 2', ['e4d3', 'e1d2'], null],
    ];
    for (const [start, ucis, end] of cases) {
      checkGame(start, ucis);
      assert.equal(gameOfLine(...lined(start, ucis)).outcome()?.result ?? null, end, `${start} ${ucis.join(' ')}`);
    }
  });
});

function lined(start, ucis) {
  let tree = newTree(start);
  let at = ROOT;
  for (const uci of ucis) ({ tree, id: at } = addMove(tree, at, moveFrom(tree.nodes[at].fen, uci)));
  return [tree, lineThrough(tree, at)];
}
