// A game against the engine without a browser: the words the page says of
// moves, positions and ends, what the engine does with a draw offer, when
// a game may be aborted, and the figurines.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Game } from '../src/game.js';
import { endOnTime, materialDifference, mayAbort, moveNews, takesDraw } from '../src/present-play.js';
import { gameRecord } from '../src/saved.js';
import { treeFromPgn } from '../src/pgn.js';
import { describePosition, figurine, figurineLine, moveWords, squareWords } from '../src/words.js';

const gameOf = (fen, ucis = []) => {
  const game = new Game(fen);
  ucis.forEach((uci, i) => game.playUci(uci, i % 2 ? 'engine' : 'person'));
  return game;
};

describe('in words', () => {
  it('says a move as a person would', () => {
    const cases = [['e4', 'Pawn to e4'], ['Nf3', 'Knight to f3'], ['exd5', 'Pawn e takes d5'], ['Qxf7#', 'Queen takes f7, checkmate'],
      ['Nbd2', 'Knight b to d2'], ['R1e2+', 'Rook 1 to e2, check'], ['O-O', 'Castles kingside'], ['O-O-O+', 'Castles queenside, check'],
      ['e8=Q', 'Pawn to e8, promotes to a queen'], ['bxa1=N+', 'Pawn b takes a1, promotes to a knight, check']];
    for (const [san, words] of cases) assert.equal(moveWords(san), words, san);
  });

  it('describes the position by pieces and squares, and names each square', () => {
    assert.equal(describePosition('r3k2r/pp6/8/8/8/8/6PP/R3K1N1 b Qk - 0 20'),
      'White: king e1, rook a1, knight g1, pawns g2 and h2. Black: king e8, rooks a8 and h8, pawns a7 and b7. Black to move.');
    assert.equal(squareWords('e4', 'wp'), 'e4, white pawn');
    assert.equal(squareWords('d8', 'bq'), 'd8, black queen');
    assert.equal(squareWords('e5', undefined), 'e5, empty');
  });

  it('writes figurines for pieces, not for pawns nor squares', () => {
    assert.deepEqual(['Nf3', 'e4', 'Bxb5+', 'e8=Q', 'O-O', 'Kxd8'].map(figurine), ['\u2658f3', 'e4', '\u2657xb5+', 'e8=\u2655', 'O-O', '\u2654xd8']);
    assert.equal(figurineLine('12. Nf3 Nc6 13... Bb5'), '12. \u2658f3 \u2658c6 13... \u2657b5');
  });

  it('announces each move, and the end with it, with the sound it makes', () => {
    const mate = gameOf(undefined, ['f2f3', 'e7e5', 'g2g4', 'd8h4']);
    assert.deepEqual(moveNews(mate.moves[0], null), { text: 'White: Pawn to f3.', sound: 'move' });
    assert.deepEqual(moveNews(mate.moves[3], mate.outcome()), { text: 'Black: Queen to h4, checkmate. Checkmate. Black wins.', sound: 'end' });
    const capture = gameOf(undefined, ['e2e4', 'd7d5', 'e4d5']);
    assert.equal(moveNews(capture.moves[2], null).sound, 'capture');
    const check = gameOf('4k3/8/8/8/8/8/8/R3K3 w - - 0 1', ['a1a8']);
    assert.equal(moveNews(check.moves[0], null).sound, 'check');
  });
});

describe('the end of a game off the board', () => {
  it('loses on time, unless the other side has only its king', () => {
    assert.deepEqual(endOnTime(gameOf('4k3/8/8/8/8/8/4P3/4K3 b - - 0 1'), 'b'), { result: '1-0', reason: 'Black ran out of time. White wins.' });
    assert.deepEqual(endOnTime(gameOf('4k3/4p3/8/8/8/8/8/4K3 w - - 0 1'), 'w'), { result: '0-1', reason: 'White ran out of time. Black wins.' });
    assert.deepEqual(endOnTime(gameOf('4k3/4p3/8/8/8/8/8/4K3 b - - 0 1'), 'b'),
      { result: '1/2-1/2', reason: 'Black ran out of time, but White has only the king left. Draw.' });
  });

  it('the engine takes a draw at a score of +0.25 or less for itself, from move 10', () => {
    const late = gameOf('4k3/8/8/8/8/8/8/4K2R w - - 0 30');
    const cases = [[late, 25, true], [late, -300, true], [late, 26, false], [late, null, false],
      [gameOf(undefined, ['e2e4', 'e7e5']), 0, false],
      [gameOf('4k3/8/8/8/8/8/8/4K2R w - - 0 9', ['e1e2', 'e8e7', 'e2e3', 'e7e6']), 0, true]];
    for (const [game, engineCp, takes] of cases) assert.equal(takesDraw({ game, engineCp }), takes, `${game.fenAt(game.length)} at ${engineCp}`);
  });

  it('may be aborted until the person has made a second move', () => {
    const cases = [[[], true], [['e2e4'], true], [['e2e4', 'e7e5'], true], [['e2e4', 'e7e5', 'g1f3'], false]];
    for (const [ucis, may] of cases) assert.equal(mayAbort({ game: gameOf(undefined, ucis) }), may, ucis.join(' '));
    // The engine playing White: the person's first reply leaves the game abortable.
    const engineFirst = new Game();
    engineFirst.playUci('e2e4', 'engine');
    engineFirst.playUci('e7e5', 'person');
    engineFirst.playUci('g1f3', 'engine');
    assert.equal(mayAbort({ game: engineFirst }), true);
  });
});

describe('beside the players and in the saved games', () => {
  it('shows the material one side has beyond the other', () => {
    const cases = [
      ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', { pieces: '', points: 0 }, { pieces: '', points: 0 }],
      // A knight for three pawns: each side has pieces the other lacks, White is 0 up.
      ['4k3/ppp5/8/8/8/8/8/4KN2 w - - 0 1', { pieces: '\u265e', points: 0 }, { pieces: '\u265f\u265f\u265f', points: 0 }],
      ['4k3/8/8/8/8/8/PP6/RN2K3 w - - 0 1', { pieces: '\u265c\u265e\u265f\u265f', points: 10 }, { pieces: '', points: 0 }],
      ['3qk3/8/8/8/8/8/8/R3K3 b - - 0 1', { pieces: '\u265c', points: 0 }, { pieces: '\u265b', points: 4 }],
    ];
    for (const [fen, w, b] of cases) assert.deepEqual(materialDifference(fen), { w, b }, fen);
  });

  it('counts a saved game\'s moves as its list numbers them, without its variations', () => {
    const cases = [
      ['1. e4 e5 2. Nf3 *', 2], ['1. e4 e5 (1... c5 2. Nf3 d6) 2. Nf3 Nc6 *', 2], ['1. e4 *', 1],
      ['[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/8/4K2R b K - 0 30"]\n\n30... Kd7 31. Rh7+ Ke6 *', 2],
    ];
    for (const [pgn, moves] of cases) {
      const { tree } = treeFromPgn(pgn);
      assert.equal(gameRecord({ id: 'x', name: 'x', tree, node: 0, mode: 'analysis' }).moves, moves, pgn);
    }
  });
});
