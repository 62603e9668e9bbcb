// The study board's logic without a browser: the move tree and its
// operations, PGN read and written without loss, links, saved records, the
// opening names and the several lines.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { START_FEN } from '../src/game.js';
import { MAX_MOVES, treeFromPgn, writePgn } from '../src/pgn.js';
import { linkFragment, readLink } from '../src/link.js';
import { linesGo, linesShown } from '../src/lines.js';
import { openingOf, openingReached, readTable } from '../src/openings.js';
import { moveList, shownComment } from '../src/present-moves.js';
import { gameFromRecord, gameRecord } from '../src/saved.js';
import {
  ROOT, addMove, deleteFrom, isMain, lineThrough, mainLine, makeMain, moveFrom, newTree, promote, sibling,
} from '../src/tree.js';
import { openingTable, readCatalogue } from '../openings-build.mjs';

const LICHESS = readFileSync(new URL('./fixtures/lichess-study.pgn', import.meta.url), 'utf8');

// Plays SAN moves from node at of tree: { tree, ids }.
function play(tree, at, sans) {
  const ids = [];
  for (const san of sans) {
    ({ tree, id: at } = addMove(tree, at, moveFrom(tree.nodes[at].fen, san)));
    ids.push(at);
  }
  return { tree, ids };
}
const sans = (tree, line) => line.slice(1).map((id) => tree.nodes[id].san);

describe('the move tree', () => {
  // 1. e4 e5 2. Nf3, with 1... c5 2. Nf3 and 1... e6 beside 1... e5.
  const built = () => {
    let { tree, ids: [e4, e5, nf3] } = play(newTree(START_FEN), ROOT, ['e4', 'e5', 'Nf3']);
    let c5;
    ({ tree, ids: [c5] } = play(tree, e4, ['c5', 'Nf3']));
    let e6;
    ({ tree, ids: [e6] } = play(tree, e4, ['e6']));
    return { tree, e4, e5, nf3, c5, e6 };
  };

  it('takes the same move as a step and another as a variation, and leaves the tree it was given as it was', () => {
    const { tree, e4, e5, c5, e6 } = built();
    const again = addMove(tree, e4, moveFrom(tree.nodes[e4].fen, 'e7e5'));
    assert.equal(again.tree, tree, 'no new tree for a move it has');
    assert.equal(again.id, e5);
    assert.deepEqual(tree.nodes[e4].children, [e5, c5, e6]);
    assert.deepEqual(sans(tree, mainLine(tree)), ['e4', 'e5', 'Nf3']);
    assert.deepEqual(sans(tree, lineThrough(tree, c5)), ['e4', 'c5', 'Nf3']);
    assert.equal(isMain(tree, c5), false);
    assert.deepEqual([sibling(tree, e5, 1), sibling(tree, e6, 1), sibling(tree, e5, -1)], [c5, e6, e5]);
  });

  it('promotes a variation one place, makes one the main line, deletes one, and the tree before stays for an undo', () => {
    const { tree, e4, e5, nf3, c5, e6 } = built();
    const deepC5 = tree.nodes[c5].children[0];
    const cases = [
      { name: 'promote the second', tree: promote(tree, deepC5), children: [c5, e5, e6] },
      { name: 'promote the third', tree: promote(tree, e6), children: [e5, e6, c5] },
      { name: 'promote the main line: no change', tree: promote(tree, nf3), children: [e5, c5, e6] },
      { name: 'make main from deep inside', tree: makeMain(tree, deepC5), children: [c5, e5, e6] },
    ];
    for (const c of cases) assert.deepEqual(c.tree.nodes[e4].children, c.children, c.name);
    assert.deepEqual(sans(cases[3].tree, mainLine(cases[3].tree)), ['e4', 'c5', 'Nf3']);

    const deleted = deleteFrom(tree, c5);
    assert.deepEqual(deleted.nodes[e4].children, [e5, e6]);
    assert.equal(deleted.nodes[deepC5], null, 'the moves after it go with it');
    assert.deepEqual(tree.nodes[e4].children, [e5, c5, e6], 'the tree before is untouched');
    assert.equal(tree.nodes[deepC5].san, 'Nf3');
    assert.equal(deleteFrom(tree, ROOT), tree);
  });
});

describe('PGN without loss', () => {
  it('a lichess game with clocks, evals, comments, NAGs and nested variations comes back byte for byte', () => {
    const { tree, tags, result } = treeFromPgn(LICHESS);
    assert.equal(writePgn(tree, { tags, result }), LICHESS);
    // And what it read is in the tree: tags in order, comments, NAGs, variations.
    assert.deepEqual(tags.slice(0, 6).map(([name]) => name), ['Event', 'Site', 'Date', 'White', 'Black', 'Result']);
    assert.equal(result, '0-1');
    assert.deepEqual(tree.nodes[ROOT].comments, ['A quiet Italian.']);
    const main = mainLine(tree);
    const d3 = tree.nodes[main[7]];
    assert.equal(d3.san, 'd3');
    assert.deepEqual(d3.nags, [6]);
    assert.deepEqual(d3.comments, ['(0.25 → -0.20) Inaccuracy. c3 was best.', '[%eval -0.2] [%clk 0:02:50]']);
    const c3 = tree.nodes[tree.nodes[main[6]].children[1]];
    assert.equal(c3.san, 'c3');
    assert.deepEqual(sans(tree, lineThrough(tree, c3.id)), ['e4', 'e5', 'Nf3', 'Nc6', 'Bc4', 'Bc5', 'c3', 'Nf6', 'd4', 'exd4', 'cxd4', 'Bb4+']);
    assert.equal(c3.children.length, 2, '4... d6 beside 4... Nf6');
  });

  it('reads marks glued to moves and comments before a variation\'s first move; writes the review\'s marks and the engine\'s scores', () => {
    const { tree, tags, result } = treeFromPgn('[White "A"]\n\n1. e4! e5?! (1... c5!? ; Sicilian\n 2. Nf3) ({ pre } 1... e6) 2. Qh5?? { [%clk 0:01:00] } *');
    const [, e4, e5, qh5] = mainLine(tree);
    assert.deepEqual([tree.nodes[e4].nags, tree.nodes[e5].nags, tree.nodes[qh5].nags], [[1], [6], [4]]);
    const [, c5, e6] = tree.nodes[e4].children.map((id) => tree.nodes[id]);
    assert.deepEqual(c5.comments, ['Sicilian']);
    assert.deepEqual(e6.pre, ['pre']);
    assert.equal(writePgn(tree, { tags, result }),
      '[White "A"]\n\n1. e4 $1 e5 $6 (1... c5 $5 { Sicilian } 2. Nf3) ({ pre } 1... e6) 2. Qh5 $4 { [%clk 0:01:00] } *\n');

    // Review marks where a move has no mark of its own; scores of analysis where no comment has one
    // (the score of a search for the engine's move in play is none).
    const plain = treeFromPgn('1. e4 e5 2. Qh5 Nc6 3. Bc4 Nf6 { hm } 4. Qxf7# 1-0').tree;
    const ids = mainLine(plain);
    const marks = { [ids[2]]: { mark: '?!' }, [ids[4]]: { mark: '?' }, [ids[6]]: { mark: '??' } };
    const evals = {
      [ids[5]]: { cp: 35, text: '+0.35', analysed: true }, [ids[6]]: { cp: 10000, text: '#1', analysed: true },
      [ids[1]]: { cp: -8, text: '-0.08', analysed: true }, [ids[3]]: { cp: 50, text: '+0.50', analysed: false },
    };
    assert.equal(writePgn(plain, { tags: [], result: '1-0', evals, marks }),
      '\n\n1. e4 { [%eval -0.08] } 1... e5 $6 2. Qh5 Nc6 $2 3. Bc4 { [%eval 0.35] } 3... Nf6 $4 { [%eval #1] hm } 4. Qxf7# 1-0\n');
  });

  it('refuses what is too big or not a game, with a sentence', () => {
    const many = Array.from({ length: MAX_MOVES / 4 + 1 }, () => 'Nf3 Nf6 Ng1 Ng8').join(' ');
    const refused = [
      ['x'.repeat(10 * 1024 * 1024), /10\.5 MB long/],
      [many, /more than 5,000 moves/],
      ['1. e4 e5 2. Ke3 *', /"2\. Ke3" is not a legal move/],
    ];
    for (const [text, why] of refused) assert.throws(() => treeFromPgn(text), why);
  });
});

describe('links', () => {
  it('carry a line and the move shown, from the start or a set-up position', () => {
    const fen = '4k3/8/8/8/8/8/4P3/4K3 w - - 0 1';
    for (const [start, ucis, ply] of [[START_FEN, ['e2e4', 'e7e5', 'g1f3'], 2], [fen, ['e2e4', 'e8d7'], 0], [START_FEN, [], 0]]) {
      const hash = linkFragment(start, ucis, ply);
      const link = readLink(hash);
      assert.equal(link.tree.start, start, hash);
      assert.deepEqual(link.line.slice(1).map((id) => link.tree.nodes[id].uci), ucis, hash);
      assert.equal(link.ply, ply, hash);
    }
  });

  it('are refused with a sentence when damaged or too long', () => {
    const refused = [
      ['#moves=e2e4.e7e5.e1e3', /move 3 \("e1e3"\) is not a legal move/],
      ['#moves=e2e4.<img src=x>', /move 2/],
      ['#moves=e2e4&ply=5', /not in the game/],
      ['#fen=not%20a%20fen&moves=', /start position is not valid/],
      ['#moves', /name=value/],
      ['#moves=%E0%A4%A', /cannot be read/],
      [`#moves=${Array(100000).fill('g1f3').join('.')}`, /500,006 characters long/],
      [`#moves=${Array(MAX_MOVES + 1).fill('a2a3').join('.')}`.slice(0, MAX_MOVES * 6 + 100), /moves; the page opens games of up to 5,000/],
    ];
    for (const [hash, why] of refused) assert.match(readLink(hash).error ?? '', why, hash.slice(0, 40));
  });
});

describe('saved games', () => {
  it('a record gives back the tree, the node shown, the scores and marks, without the deleted moves', () => {
    let { tree, tags } = treeFromPgn(LICHESS);
    const main = mainLine(tree);
    tree = deleteFrom(tree, tree.nodes[main[6]].children[1]);  // the 4. c3 variation
    const record = JSON.parse(JSON.stringify(gameRecord({
      id: 'g1', name: 'x', created: 5, tree, node: main[9], mode: 'analysis', tags, result: '0-1',
      evals: { [main[9]]: { cp: 12, text: '+0.12', best: 'e1g1' } }, marks: { [main[8]]: { mark: '??', kind: 'blunder' } },
    })));
    const { game, error } = gameFromRecord(record);
    assert.equal(error, undefined);
    assert.equal(writePgn(game.tree, { tags: game.tags, result: game.result }), writePgn(tree, { tags, result: '0-1' }));
    const line = mainLine(game.tree);
    assert.equal(game.node, line[9]);
    assert.equal(game.evals[line[9]].text, '+0.12');
    assert.equal(game.marks[line[8]].mark, '??');
    assert.equal(game.mode, 'analysis');
  });

  it('a damaged record is refused with a sentence', () => {
    const good = gameRecord({ id: 'g', name: 'n', created: 1, tree: play(newTree(START_FEN), ROOT, ['e4', 'e5']).tree, node: 0, mode: 'play' });
    const damaged = [
      [null, /not a game record/],
      [{ ...good, version: 2 }, /not a game record/],
      [{ ...good, start: 'nonsense' }, /start position/],
      [{ ...good, nodes: [[0, 'e2e4'], [5, 'e7e5']] }, /move 2 is damaged/],
      [{ ...good, nodes: [[0, 'e2e4'], [1, 'e2e4']] }, /move 2 is not legal/],
      [{ ...good, nodes: [[0, '<b>x</b>']] }, /move 1 is not legal/],
      [{ ...good, nodes: Array(MAX_MOVES + 1).fill([0, 'e2e4']) }, /too many moves/],
    ];
    for (const [record, why] of damaged) assert.match(gameFromRecord(record).error ?? '', why, JSON.stringify(record)?.slice(0, 60));
  });
});

describe('opening names', () => {
  const catalogue = [
    '# a comment line',
    'A00a "Start position"  *',
    'D02a "Queen\'s Pawn: 2.Nf3"  1.d4 d5 2.Nf3 *',
    'A06a "Reti: 1...d5"  1.Nf3 d5 *',
    'C20a "King\'s Pawn"  1.e4 e5 *',
    'C20b "Also the King\'s Pawn" 1.e4 e5',
    '  *',
    'X99z "Broken" 1.e4 e5 2.Ke3 *',
  ].join('\n');

  it('are looked up by position, so a transposition is named, and the last named position of a line counts', () => {
    const entries = readCatalogue(catalogue);
    assert.equal(entries.length, 6);
    const table = readTable(JSON.parse(JSON.stringify(openingTable(entries))));
    const after = (moves) => moves.reduce((fen, san) => moveFrom(fen, san).fen, START_FEN);
    assert.deepEqual(openingOf(table, after(['d4', 'd5', 'Nf3'])), { code: 'D02', name: 'Queen\'s Pawn: 2.Nf3' });
    assert.deepEqual(openingOf(table, after(['Nf3', 'd5', 'd4'])), { code: 'D02', name: 'Queen\'s Pawn: 2.Nf3' }, 'by transposition');
    assert.equal(openingOf(table, after(['e4', 'e5'])).name, 'King\'s Pawn', 'the first entry for a position keeps it');
    assert.equal(openingOf(table, after(['e4', 'e5', 'Nf3'])), null);
    const line = ['Nf3', 'd5', 'c4'].reduce((fens, san) => [...fens, moveFrom(fens.at(-1), san).fen], [START_FEN]);
    assert.equal(openingReached(table, line).name, 'Reti: 1...d5');
  });
});

describe('the move list and several lines', () => {
  it('shows variations inline after the move they stand for, nested in brackets, comments without commands', () => {
    const { tree } = treeFromPgn('{ [%clk 0:03:00] } 1. e4 { best } e5 (1... c5 2. Nf3 (2. c3 d5) d6) (1... e6) 2. Nf3 *');
    const main = mainLine(tree);
    const items = moveList(tree, main[2], { [main[3]]: { mark: '?!', kind: 'inaccuracy' } });
    const text = items.map((item) => (item.kind === 'row' ? `${item.number}${item.ellipsis ? '...' : '.'} ${item.moves.map((m) => m.san + (m.mark?.mark ?? '') + (m.current ? '*' : '')).join(' ')}`
      : item.kind === 'comment' ? `{${item.text}}`
        : item.lines.map((tokens) => tokens.map((t) => ({ open: '(', close: ')' })[t.kind] ?? t.text).join(' ')).join(' | ')));
    assert.deepEqual(text, ['1. e4', '{best}', '1... e5*', '1... c5 2. Nf3 ( 2. c3 d5 ) 2... d6 | 1... e6', '2. Nf3?!']);
    assert.equal(shownComment('[%eval 0.2] [%clk 0:01:00] good'), 'good');
  });

  it('searches each further line over the moves not yet shown, and shows them best first, once each', () => {
    const fen = '4k3/8/8/8/8/8/8/R3K3 w - - 0 1';
    assert.equal(linesGo(fen, 6, []), 'go depth 6');
    const go = linesGo(fen, 6, [{ pv: ['a1a8'] }, { pv: ['e1d2'] }]);
    assert.match(go, /^go depth 6 searchmoves /);
    const listed = go.split(' ').slice(4);
    // The rook's ten moves and the king's five, less the two shown.
    assert.equal(listed.length, 10 + 5 - 2);
    assert.ok(!listed.includes('a1a8') && !listed.includes('e1d2') && listed.includes('a1a7'));
    const king = ['e1d1', 'e1d2', 'e1e2', 'e1f2', 'e1f1'].map((uci) => ({ pv: [uci] }));
    assert.equal(linesGo('4k3/8/8/8/8/8/8/4K3 w - - 0 1', 3, king), null, 'no move left');

    const line = (move, score) => ({ pv: [move], score, depth: 5 });
    const shown = linesShown({
      count: 3,
      found: [line('a', { cp: 10 }), line('b', { mate: -3 })],
      previous: [line('b', { cp: 50 }), line('c', { mate: 2 }), line('d', { cp: 30 })],
    });
    assert.deepEqual(shown.map((l) => l.pv[0]), ['c', 'a', 'b'], 'a mate first, a mated line last; b from the round under way');
  });
});
