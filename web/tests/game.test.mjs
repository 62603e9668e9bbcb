// The page's game state without a browser: how it talks to the engine
// (position commands, its scores and lines) and what it tells the person.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Game, START_FEN, checkFen, whiteScore } from '../src/game.js';
import { parseInfo } from '../src/engine-client.js';

describe('the engine\'s reports', () => {
  it('reads an info line', () => {
    assert.deepEqual(
      parseInfo('info currmove e2e4 currmovenumber 1 depth 3 seldepth 8 nodes 244 score cp 26 pv e2e4 d7d5 b1c3 '),
      { currmove: 'e2e4', currmovenumber: 1, depth: 3, seldepth: 8, nodes: 244, score: { cp: 26 }, pv: ['e2e4', 'd7d5', 'b1c3'] });
    assert.deepEqual(parseInfo('info depth 7 currmove d2d4 currmovenumber 1'), { depth: 7, currmove: 'd2d4', currmovenumber: 1 });
    assert.deepEqual(parseInfo('info nps 3809523 nodes 400000'), { nps: 3809523, nodes: 400000 });
    assert.deepEqual(parseInfo('info depth 5 score mate -2 pv h2h1').score, { mate: -2 });
  });

  it('shows a score from White\'s side whoever is to move', () => {
    const cases = [
      [{ cp: 26 }, 'w', '+0.26'], [{ cp: 26 }, 'b', '-0.26'], [{ cp: -150 }, 'b', '+1.50'], [{ cp: 0 }, 'b', '0.00'],
      [{ mate: 3 }, 'w', '#3'], [{ mate: 3 }, 'b', '#-3'], [{ mate: -2 }, 'b', '#2'], [{ mate: -2 }, 'w', '#-2'],
    ];
    for (const [score, turn, text] of cases) assert.equal(whiteScore(score, turn), text, JSON.stringify([score, turn]));
  });

  it('writes a line in standard notation from the position it was searched in', () => {
    const game = new Game();
    game.playUci('e2e4', 'person');
    assert.equal(game.lineToSan(1, ['e7e5', 'g1f3', 'b8c6']), '1... e5 2. Nf3 Nc6');
    assert.equal(game.lineToSan(0, ['e2e4', 'e7e5']), '1. e4 e5');
    // Stops at a move that is not legal; a promotion without a piece named is a queen.
    assert.equal(game.lineToSan(1, ['e7e5', 'e1e3', 'b8c6']), '1... e5');
    const promotion = new Game('8/P6k/8/8/8/8/8/K7 w - - 0 40');
    assert.equal(promotion.lineToSan(0, ['a7a8', 'h7g6', 'a8b8n']), '40. a8=Q Kg6');
    assert.equal(promotion.lineToSan(0, ['a7a8n']), '40. a8=N');
  });
});

describe('the game', () => {
  it('tells the engine its position from the start or from a set-up FEN', () => {
    const game = new Game();
    assert.equal(game.positionCommand(), 'position startpos');
    game.playUci('e2e4', 'person');
    game.playUci('e7e5', 'engine', true);
    assert.equal(game.positionCommand(), 'position startpos moves e2e4 e7e5');
    assert.equal(game.positionCommand(1), 'position startpos moves e2e4');
    const fen = '8/P6k/8/8/8/8/8/K7 w - - 0 40';
    const set = new Game(fen);
    set.play('a7', 'a8', 'r', 'person');
    assert.equal(set.positionCommand(), `position fen ${fen} moves a7a8r`);
    assert.equal(set.undo().san, 'a8=R');
    assert.equal(set.positionCommand(), `position fen ${fen}`);
  });

  it('writes the PGN with its result, the set-up position and the book moves', () => {
    const game = new Game();
    for (const [uci, by, book] of [['f2f3', 'person'], ['e7e5', 'engine', true], ['g2g4', 'person'], ['d8h4', 'engine']])
      game.playUci(uci, by, book);
    const pgn = game.pgn({ white: 'You', black: 'Tarnwick', date: new Date(2024, 0, 31) });
    assert.match(pgn, /^\[Event "Casual game"\]\n\[Site "[^"]+"\]\n\[Date "2024\.01\.31"\]\n\[Round "-"\]\n\[White "You"\]\n\[Black "Tarnwick"\]\n\[Result "0-1"\]\n\n/);
    assert.ok(pgn.endsWith('\n1. f3 e5 {book} 2. g4 Qh4# 0-1\n'), pgn);
    assert.doesNotMatch(pgn, /SetUp/);
    const black = new Game('4k3/8/8/8/8/8/8/4K2R b K - 3 30');
    black.playUci('e8d7', 'engine');
    assert.ok(black.pgn({ white: 'You', black: 'Tarnwick' }).includes('[SetUp "1"]\n[FEN "4k3/8/8/8/8/8/8/4K2R b K - 3 30"]\n\n30... Kd7 *\n'));
  });

  it('checks a FEN before it is set up', () => {
    assert.deepEqual(checkFen(` ${START_FEN} `), { ok: true, fen: START_FEN });
    assert.deepEqual(checkFen('4k3/8/8/8/8/8/8/4K2R w K -'), { ok: true, fen: '4k3/8/8/8/8/8/8/4K2R w K - 0 1' });
    for (const [fen, why] of [
      ['', /Type or paste/],
      ['4k3/8/8/8/8/8/8/4K3 w - - 0', /not valid/],
      ['4kk2/8/8/8/8/8/8/4K3 w - - 0 1', /king/],
      ['4k3/8/8/8/8/8/8/4K3 w - - x 1', /not valid/],
      ['4k3/4R3/8/8/8/8/8/4K3 w - - 0 1', /Black is in check but it is not its turn/],
      // The rank is named by its number, and seven squares are too few.
      ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1', /: rank 1 has 7 squares, too few: a rank has 8\.$/],
      ['rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', /: rank 7 has 9 squares, too many/],
      ['rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', /its board has 7 ranks, not 8/],
      ['4k3/8/8/8/8/8/8/4K2X w - - 0 1', /"X" in rank 1 is neither a piece/],
      ['4k3/8/8/8/8/8/8/4K12 w - - 0 1', /rank 1 has two numbers in a row/],
      // A right to castle needs the king and the rook on their squares.
      ['4k3/8/8/8/8/8/8/4K2R w KQ - 0 1', /White may not castle on the queen's side \(Q\) without its king on e1 and its rook on a1/],
      ['r3k3/8/8/8/8/8/8/4K3 w k - 0 1', /Black may not castle on the king's side/],
      ['4k3/8/8/8/8/8/8/3K3R w K - 0 1', /king on e1/],
    ]) {
      const verdict = checkFen(fen);
      assert.equal(verdict.ok, false, fen);
      assert.match(verdict.error, why, fen);
    }
  });
});
