// The pure logic behind the analysis tools, without a browser: reading PGN,
// the engine's scores as chances, and the marks of a review.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { gameFromPgn, readPgn } from '../src/pgn.js';
import { markFor, moveAccuracy, reviewGame, whiteChance, whiteCp } from '../src/review.js';
import { Game } from '../src/game.js';
import { presentAnalysis } from '../src/present-analysis.js';
import { exercisesOf, verdictOf } from '../src/lesson.js';
import { gameOfLine, mainLine, treeOfGame } from '../src/tree.js';

describe('reading PGN', () => {
  it('takes the main line and passes over comments, variations, NAGs, move numbers and marks', () => {
    const cases = [
      { name: 'plain, with tags and a result', text: '[Event "x"]\n[White "A"]\n[Black "B"]\n\n1. e4 e5 2. Nf3 Nc6 1-0\n',
        sans: ['e4', 'e5', 'Nf3', 'Nc6'], tags: { Event: 'x', White: 'A', Black: 'B' }, result: '1-0' },
      // The semicolon's comment takes the rest of its line (2. Nf3 with it), and no more.
      { name: 'comments of both kinds', text: '1. e4 {best by test; they say} e5 ; to the end of the line 2. Nf3\n2... Nc6 *',
        sans: ['e4', 'e5', 'Nc6'] },
      { name: 'nested variations', text: '1. e4 (1. d4 d5 (1... Nf6 2. c4) 2. c4) 1... e5 (1... c5 2. Nf3 (2. c3)) 2. Nf3 *',
        sans: ['e4', 'e5', 'Nf3'], result: '*' },
      { name: 'NAGs, marks and numbers glued to moves', text: '1.e4 $1 e5!? 2.Nf3?! $6 Nc6?? 3.Bb5!! $18 a6',
        sans: ['e4', 'e5', 'Nf3', 'Nc6', 'Bb5', 'a6'] },
      { name: 'a Black move number after a comment', text: '1. e4 {the king\'s pawn} 1... e5 2. Nf3 2... Nc6 1/2-1/2',
        sans: ['e4', 'e5', 'Nf3', 'Nc6'], result: '1/2-1/2' },
      { name: 'an escape line and a second game', text: '% made by hand\n[Event "1"]\n\n1. d4 d5 *\n\n[Event "2"]\n\n1. e4 *\n',
        sans: ['d4', 'd5'], tags: { Event: '1' } },
      { name: 'a quote in a tag', text: '[Event "The \\"big\\" one"]\n1. c4 *', sans: ['c4'], tags: { Event: 'The "big" one' } },
    ];
    for (const c of cases) {
      const read = readPgn(c.text);
      assert.deepEqual(read.sans, c.sans, c.name);
      if (c.tags) assert.deepEqual(read.tags, c.tags, c.name);
      if (c.result) assert.equal(read.result, c.result, c.name);
    }
  });

  it('plays the game from its set-up position, and refuses a move that is not legal', () => {
    const fen = 'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R1BQKB1R w KQ - 0 7';
    const { game, tags } = gameFromPgn(`[White "W"]\n[SetUp "1"]\n[FEN "${fen}"]\n\n7. Bd3 dxc4 8. Bxc4 a6 *`);
    assert.equal(game.startFen, fen);
    assert.deepEqual(game.moves.map((m) => m.san), ['Bd3', 'dxc4', 'Bxc4', 'a6']);
    assert.equal(game.positionCommand(), `position fen ${fen} moves f1d3 d5c4 d3c4 a7a6`);
    assert.equal(tags.White, 'W');
    // A set-up position where Black moves first, castling written with zeros.
    const black = gameFromPgn('[SetUp "1"]\n[FEN "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 20"]\n20... 0-0-0 21. O-O *').game;
    assert.deepEqual(black.moves.map((m) => m.san), ['O-O-O', 'O-O']);

    const refused = [
      ['1. e4 e5 2. Ke3 *', /"2\. Ke3" is not a legal move/],
      ['[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/8/4K3 b - - 0 30"]\n30... Kd7 31. Kd2 Ke6 32. Qd4 *', /"32\. Qd4" is not a legal move/],
      ['[SetUp "1"]\n[FEN "not a position"]\n1. e4 *', /set-up position is not valid/],
      ['  \n', /no game/],
    ];
    for (const [text, error] of refused) assert.throws(() => gameFromPgn(text), error, text);
  });
});

describe('scores, chances and marks', () => {
  it('turns the engine\'s scores into White\'s chances', () => {
    assert.equal(whiteCp({ cp: 120 }, 'w'), 120);
    assert.equal(whiteCp({ cp: 120 }, 'b'), -120);
    assert.equal(whiteCp({ mate: 3 }, 'b'), -10000);
    assert.equal(whiteCp({ mate: -1 }, 'b'), 10000);
    assert.equal(whiteChance(0), 0.5);
    assert.ok(Math.abs(whiteChance(100) - 0.64) < 0.01);
    assert.ok(Math.abs(whiteChance(-300) - 0.15) < 0.01);
    assert.ok(whiteChance(10000) > 0.9999 && whiteChance(-10000) < 0.0001);
  });

  it('marks a move by the chances it gave away: ?! from 0.1, ? from 0.2, ?? from 0.3', () => {
    const table = [[0, null], [0.0999, null], [0.1, '?!'], [0.1999, '?!'], [0.2, '?'], [0.2999, '?'], [0.3, '??'], [1, '??'], [-0.5, null]];
    for (const [loss, mark] of table) assert.equal(markFor(loss)?.mark ?? null, mark, `loss ${loss}`);
  });

  it('reviews a game from the scores of its positions, each move against the position before it', () => {
    // White throws away 0.44 of its chances, Black gives them back, White
    // mates... and then lets the mate go for a draw. Keeping a mate is no loss.
    const cps = [20, -400, -400, -380, 10, 10000, 10000, 0];
    const movers = [null, 'w', 'b', 'w', 'b', 'w', 'b', 'w'];
    const { marks, counts } = reviewGame(cps, movers);
    assert.deepEqual(marks.map((m) => m?.mark ?? null), [null, '??', null, null, '??', null, null, '??']);
    assert.deepEqual(counts, {
      w: { blunder: 2, mistake: 0, inaccuracy: 0 },
      b: { blunder: 1, mistake: 0, inaccuracy: 0 },
    });
    const small = reviewGame([0, -80, 80, -80], [null, 'w', 'b', 'w']);
    assert.deepEqual(small.marks.map((m) => m?.mark ?? null), [null, '?!', '?', '?']);
  });

  it('gives each side its average loss in centipawns and its accuracy', () => {
    // A move's accuracy falls with the chances it gave away: none, an inaccuracy's, a mistake's, a blunder's, all.
    assert.deepEqual([0, 0.1, 0.2, 0.3, 1, -0.2].map((loss) => Math.round(moveAccuracy(loss))), [100, 64, 41, 26, 1, 100]);
    const cases = [
      { name: 'no move loses anything', cps: [0, 0, 0, 0], w: { moves: 2, acpl: 0, accuracy: 100 }, b: { moves: 1, acpl: 0, accuracy: 100 } },
      // 0.50 - 0.24 of the chances: 100 e^(-4.5 * 0.26) is 31.
      { name: 'one move, two pawns lost; Black has none', cps: [0, -200], w: { moves: 1, acpl: 200, accuracy: 31 }, b: null },
      // A mate counts as ten pawns: Black's blunder from -3 into a mate loses 13, White's mate let go 10.
      // White's accuracy: 100 e^(-4.5 * 0.35) and 100 e^(-4.5 * 0.5) make 21 and 11.
      { name: 'a mate allowed and let go', cps: [0, -300, 10000, 0], w: { moves: 2, acpl: 650, accuracy: 16 }, b: { moves: 1, acpl: 1300, accuracy: 2 } },
      // A gain is no negative loss.
      { name: 'only gains', cps: [0, 100, 50], w: { moves: 1, acpl: 0, accuracy: 100 }, b: { moves: 1, acpl: 0, accuracy: 100 } },
    ];
    for (const c of cases) {
      const movers = c.cps.map((_, ply) => (ply === 0 ? null : ply % 2 ? 'w' : 'b'));
      const { figures } = reviewGame(c.cps, movers);
      assert.deepEqual(figures, { w: c.w, b: c.b }, c.name);
    }
    // The side moving first in a set-up position may be Black.
    assert.deepEqual(reviewGame([0, 100], [null, 'b']).figures.b, { moves: 1, acpl: 100, accuracy: Math.round(moveAccuracy(whiteChance(100) - 0.5)) });
  });

  it('offers a side\'s mistakes and blunders again, and judges a move tried by the chances it keeps', () => {
    const moves = [['w', 'blunder'], ['b', 'mistake'], ['w', 'inaccuracy'], ['b', null], ['w', 'mistake'], ['b', 'blunder']]
      .map(([colour, kind], i) => ({ id: i + 1, colour, kind }));
    const marks = Object.fromEntries(moves.filter((m) => m.kind).map((m) => [m.id, { kind: m.kind }]));
    assert.deepEqual(exercisesOf({ moves }, marks, 'w'), [1, 5]);
    assert.deepEqual(exercisesOf({ moves }, marks, 'b'), [2, 6]);
    assert.deepEqual(exercisesOf({ moves }, null, 'b'), []);
    // Good while it gives away less than an inaccuracy's 0.10, for either side.
    for (const [before, after, side, good] of [[50, 0, 'w', true], [50, -120, 'w', false], [-50, 0, 'b', true], [-50, 120, 'b', false], [0, 10000, 'w', true]]) {
      const verdict = verdictOf('Nf3', before, after, side);
      assert.equal(verdict.good, good, `${before} to ${after} for ${side}`);
      assert.match(verdict.text, good ? /^Nf3 is good/ : /^Nf3 gives away \d+ points of the chances\. Try another move\.$/);
    }
  });

  it('the graph has a point per move, known or not, with the review\'s marks', () => {
    const game = new Game();
    for (const san of ['e4', 'e5', 'Qh5']) {
      const m = game.parseMove(san);
      game.play(m.from, m.to, m.promotion, 'import');
    }
    // The evals and the marks are kept by node of the move tree.
    const tree = treeOfGame(game);
    const ids = mainLine(tree);
    const main = gameOfLine(tree, ids);
    const state = {
      tree, game: main, main, node: ids[2], mode: 'analysis', shown: 2, orientation: 'w', showBar: true, showArrow: true, reviewTime: 1000,
      evals: { [ids[0]]: { cp: 20, text: '+0.20', best: 'e2e4' }, [ids[2]]: { cp: 40, text: '+0.40', best: 'g1f3' } },
      review: { marks: { [ids[3]]: { mark: '?!', kind: 'inaccuracy' } } },
      reviewing: null, engine: 'ready', importError: null, help: false,
    };
    const shown = presentAnalysis(state);
    assert.deepEqual(shown.graph.points.map((p) => [p.ply, p.white === null, p.mark]), [[1, true, null], [2, false, null], [3, true, '?!']]);
    assert.equal(shown.graph.points[2].label, '2. Qh5?!');
    assert.deepEqual(shown.arrow, { orig: 'g1', dest: 'f3' });
    assert.equal(shown.bar.text, '+0.40');
    // Switched off, or out of analysis: no bar and no arrow.
    assert.equal(presentAnalysis({ ...state, showArrow: false }).arrow, null);
    assert.equal(presentAnalysis({ ...state, mode: 'play' }).bar.visible, false);
  });
});
