// The board editor's positions without a browser: each change, the FEN it
// makes (the rights to castle the pieces allow) and the check it gets.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { START_FEN } from '../src/game.js';
import { editorOf, editPosition, fenOf, presentEditor } from '../src/editor.js';

const edit = (fen, ...changes) => changes.reduce(editPosition, editorOf(fen));

describe('the board editor', () => {
  it('gives back the FEN it was opened on', () => {
    for (const fen of [START_FEN, 'r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 3 30', '8/P6k/8/8/8/8/8/K7 w - - 0 40', '4k3/8/8/8/8/8/8/4K3 b - - 0 1'])
      assert.equal(fenOf(editorOf(fen)), fen);
  });

  it('makes the FEN of each change, with the rights to castle the pieces allow, and checks it as the FEN box does', () => {
    const EMPTY = '8/8/8/8/8/8/8/8 w - - 0 1';
    const kings = [{ op: 'put', square: 'e1', piece: 'K' }, { op: 'put', square: 'e8', piece: 'k' }];
    const cases = [
      { name: 'a rook taken: its right goes', changes: [{ op: 'remove', square: 'h1' }],
        fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w Qkq - 0 1' },
      { name: 'and comes back with the rook', changes: [{ op: 'remove', square: 'h1' }, { op: 'put', square: 'h1', piece: 'R' }], fen: START_FEN },
      { name: 'a right switched off and on', changes: [{ op: 'right', right: 'K', on: false }, { op: 'right', right: 'q', on: false }],
        fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Qk - 0 1' },
      { name: 'the side to move', changes: [{ op: 'turn', colour: 'b' }], fen: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1' },
      { name: 'cleared: no king', changes: [{ op: 'clear' }], fen: EMPTY, error: /missing white king/ },
      { name: 'two kings after a clear', changes: [{ op: 'clear' }, ...kings], fen: '4k3/8/8/8/8/8/8/4K3 w - - 0 1' },
      { name: 'a pawn on the last rank', changes: [{ op: 'clear' }, ...kings, { op: 'put', square: 'a8', piece: 'P' }], error: /pawns/ },
      { name: 'Black in check with White to move', changes: [{ op: 'clear' }, ...kings, { op: 'put', square: 'e5', piece: 'R' }],
        error: /Black is in check but it is not its turn/ },
      { name: 'and so with Black to move', changes: [{ op: 'clear' }, ...kings, { op: 'put', square: 'e5', piece: 'R' }, { op: 'turn', colour: 'b' }],
        fen: '4k3/8/8/4R3/8/8/8/4K3 b - - 0 1' },
      { name: 'a third king', changes: [{ op: 'put', square: 'e4', piece: 'K' }], error: /too many white kings/ },
      { name: 'a piece put over another', changes: [{ op: 'put', square: 'd8', piece: 'N' }],
        fen: 'rnbNkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1' },
      { name: 'the pieces of a drag', changes: [{ op: 'pieces', pieces: { g1: 'K', a8: 'k', b7: 'q' } }], fen: 'k7/1q6/8/8/8/8/8/6K1 w - - 0 1' },
      { name: 'the start again', changes: [{ op: 'clear' }, { op: 'turn', colour: 'b' }, { op: 'start' }], fen: START_FEN },
      { name: 'a FEN typed', changes: [{ op: 'fen', text: '4k3/8/8/8/8/8/8/R3K3 w Q -' }], fen: '4k3/8/8/8/8/8/8/R3K3 w Q - 0 1' },
    ];
    for (const c of cases) {
      const shown = presentEditor(edit(START_FEN, ...c.changes), true);
      if (c.fen) assert.equal(shown.fen, c.fen, c.name);
      assert.equal(shown.ok, !c.error, c.name);
      assert.equal(shown.startable, !c.error, c.name);
      if (c.error) assert.match(shown.error, c.error, c.name);
      else assert.equal(shown.error, null, c.name);
    }
  });

  it('keeps its position when a FEN typed is refused, says why, and shows which rights are possible', () => {
    const refused = presentEditor(edit(START_FEN, { op: 'remove', square: 'a1' }, { op: 'fen', text: 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1' }), true);
    assert.equal(refused.fen, 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/1NBQKBNR w Kkq - 0 1');
    assert.match(refused.error, /rank 1 has 7 squares/);
    assert.equal(refused.ok, true);
    assert.deepEqual(refused.rights.map((r) => [r.right, r.on, r.possible]), [['K', true, true], ['Q', false, false], ['k', true, true], ['q', true, true]]);
    // The next change is of the position on the board.
    assert.equal(presentEditor(editPosition(edit(START_FEN, { op: 'fen', text: 'x' }), { op: 'turn', colour: 'b' }), true).error, null);
    // Valid, but not while the engine is not there.
    assert.equal(presentEditor(editorOf(START_FEN), false).startable, false);
    // The tool: picked, picked again (put down), closed.
    assert.equal(edit(START_FEN, { op: 'tool', tool: 'Q' }).tool, 'Q');
    assert.equal(edit(START_FEN, { op: 'tool', tool: 'Q' }, { op: 'tool', tool: 'Q' }).tool, null);
    assert.equal(edit(START_FEN, { op: 'close' }), null);
  });
});
