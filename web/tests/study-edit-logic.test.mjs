// Editing a study and files of many games, without a browser: comments,
// marks and drawn shapes through PGN and the saved record and back, the
// history of the tree's changes, the list of a file's games, and the counts
// and marks the page shows beside them.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { bookExplorer, bookNote } from '../src/book.js';
import { Game } from '../src/game.js';
import { gameSummaries } from '../src/games.js';
import { readTable } from '../src/openings.js';
import { parsePgn, splitPgn, treeFromPgn, writePgn } from '../src/pgn.js';
import { moveList } from '../src/present-moves.js';
import { presentEdit } from '../src/present-study.js';
import { gameFromRecord, gameRecord } from '../src/saved.js';
import {
  HISTORY_DEPTH, commentText, commentsWithShapes, commentsWithText, newHistory, preText, preWithText, recorded, redone, shapesOf, toggledNag, undone,
} from '../src/study.js';
import { ROOT, mainLine, withNode } from '../src/tree.js';
import { openingTable, readCatalogue } from '../openings-build.mjs';

const TAGS = [['Event', 'Study'], ['Result', '*']];
// The game written and read again, as the page's export and import do.
const roundTrip = (tree) => treeFromPgn(writePgn(tree, { tags: TAGS, result: '*' })).tree;

describe('arrows, circles, comments and marks', () => {
  it('reads [%cal] and [%csl] from a comment as shapes in their colours, and passes over what is not one', () => {
    const { tree } = treeFromPgn('1. e4 { [%cal Gg1f3,Re2e4] good [%csl Gd4,Yf7] [%clk 0:03:00] } e5 { [%cal Xa1a2,Bb1] [%csl Bh8] } *');
    const [, e4, e5] = mainLine(tree);
    assert.deepEqual(shapesOf(tree.nodes[e4]), [
      { orig: 'g1', dest: 'f3', brush: 'green' }, { orig: 'e2', dest: 'e4', brush: 'red' },
      { orig: 'd4', brush: 'green' }, { orig: 'f7', brush: 'yellow' }]);
    assert.deepEqual(shapesOf(tree.nodes[e5]), [{ orig: 'h8', brush: 'blue' }], 'a wrong colour, an arrow of one square: not shapes');
    assert.equal(commentText(tree.nodes[e4]), 'good', 'the commands are not the comment\'s text');
  });

  it('writes the shapes drawn, the comment typed and the marks set so that PGN and the saved record give them back', () => {
    let { tree } = treeFromPgn('{ [%clk 0:03:00] } 1. e4 { [%clk 0:02:59] [%cal Ra1a8] } e5 2. Nf3 $1 *');
    const [, e4, e5, nf3] = mainLine(tree);
    const drawn = [{ orig: 'g1', dest: 'f3', brush: 'green' }, { orig: 'd4', brush: 'yellow' }, { orig: 'b8', dest: 'c6', brush: 'blue' }];
    tree = withNode(tree, e4, { comments: commentsWithShapes(tree.nodes[e4], drawn) });
    tree = withNode(tree, e4, { comments: commentsWithText(tree.nodes[e4], 'The centre.  ') });
    tree = withNode(tree, e5, { comments: commentsWithText(tree.nodes[e5], 'Symmetry') });
    tree = withNode(tree, ROOT, { comments: commentsWithText(tree.nodes[ROOT], 'Before the first move') });
    for (const nag of [2, 16, 4]) tree = withNode(tree, e5, { nags: toggledNag(tree.nodes[e5].nags, nag) });
    tree = withNode(tree, nf3, { nags: toggledNag(tree.nodes[nf3].nags, 1) });

    const pgn = writePgn(tree, { tags: TAGS, result: '*' });
    assert.match(pgn, /\{ Before the first move \[%clk 0:03:00\] \} 1\. e4 \{ The centre\. \[%clk 0:02:59\] \[%csl Yd4\] \[%cal Gg1f3,Bb8c6\] \} 1\.\.\. e5 \$4 \$16 \{ Symmetry \} 2\. Nf3 \*/);
    const record = gameFromRecord(JSON.parse(JSON.stringify(gameRecord({
      id: 'x', name: 'x', created: 0, tree, node: e4, mode: 'analysis', evals: {}, marks: {}, tags: TAGS, result: '*',
    })))).game.tree;
    for (const [how, back] of [['PGN', roundTrip(tree)], ['the saved record', record]]) {
      const [root, e4Back, e5Back, nf3Back] = mainLine(back).map((id) => back.nodes[id]);
      assert.deepEqual(shapesOf(e4Back), [drawn[1], drawn[0], drawn[2]], how);
      assert.equal(commentText(e4Back), 'The centre.', how);
      assert.equal(commentText(root), 'Before the first move', how);
      assert.deepEqual(e5Back.nags, [4, 16], how);
      assert.deepEqual(nf3Back.nags, [], `${how}: the same mark again clears it`);
      assert.equal(writePgn(back, { tags: TAGS, result: '*' }), pgn, `${how}: written the same again`);
    }
  });

  it('edits the comment before a variation\'s first move, shown in the list there, and writes it so that PGN and the saved record give it back', () => {
    let { tree } = treeFromPgn('1. e4 e5 ( { [%clk 0:01:00] Old } 1... c5 { Sharp } 2. Nf3 ) ( 1... e6 ) 2. Nf3 *');
    const [, e4, e5, nf3] = mainLine(tree);
    const [, c5, e6] = tree.nodes[e4].children;
    const edit = (node) => presentEdit({ mode: 'analysis', tree, node });
    assert.deepEqual(edit(c5).before, { of: 'before 1...\u00a0c5', comment: 'Old' });
    assert.deepEqual(edit(e6).before, { of: 'before 1...\u00a0e6', comment: '' }, 'any variation\'s first move may have one');
    for (const main of [e5, nf3, ROOT]) assert.equal(edit(main).before, null, 'not on the main line: the comment after the move before it says it');
    assert.equal(edit(c5).comment, 'Sharp', 'the comment after the move is its own');

    tree = withNode(tree, c5, { pre: preWithText(tree.nodes[c5], 'The Sicilian instead.') });
    tree = withNode(tree, e6, { pre: preWithText(tree.nodes[e6], 'Or the French') });
    const tokens = moveList(tree, ROOT).find((item) => item.kind === 'variations').lines
      .map((line) => line.map((t) => (t.kind === 'move' ? t.text : t.kind === 'comment' ? `{${t.text}}` : t.kind)).join(' '));
    assert.deepEqual(tokens, ['{The Sicilian instead.} 1... c5 {Sharp} 2. Nf3', '{Or the French} 1... e6']);

    const pgn = writePgn(tree, { tags: TAGS, result: '*' });
    assert.match(pgn, /\(\{ The Sicilian instead\. \[%clk 0:01:00\] \} 1\.\.\. c5 \{ Sharp \} 2\. Nf3\) \(\{ Or the French \} 1\.\.\. e6\)/);
    const record = gameFromRecord(JSON.parse(JSON.stringify(gameRecord({
      id: 'x', name: 'x', created: 0, tree, node: c5, mode: 'analysis', evals: {}, marks: {}, tags: TAGS, result: '*',
    })))).game.tree;
    for (const [how, back] of [['PGN', roundTrip(tree)], ['the saved record', record]]) {
      const [, c5Back, e6Back] = back.nodes[mainLine(back)[1]].children.map((id) => back.nodes[id]);
      assert.deepEqual([preText(c5Back), preText(e6Back)], ['The Sicilian instead.', 'Or the French'], how);
      assert.equal(writePgn(back, { tags: TAGS, result: '*' }), pgn, `${how}: written the same again`);
    }
    const cleared = withNode(tree, e6, { pre: preWithText(tree.nodes[e6], ' ') });
    assert.match(writePgn(cleared, { tags: TAGS, result: '*' }), /\(1\.\.\. e6\)/, 'an emptied comment goes');
  });

  it('edits shapes and comments without touching the other commands, and clears them', () => {
    const node = (...comments) => ({ comments });
    const cases = [
      ['shapes join the text', commentsWithShapes(node('good'), [{ orig: 'e4', brush: 'red' }]), ['good [%csl Re4]']],
      ['new shapes replace old', commentsWithShapes(node('[%cal Ga1a2] x', '[%csl Gb2]'), [{ orig: 'c3', dest: 'c4', brush: 'green' }]), ['x [%cal Gc3c4]']],
      ['no shapes left', commentsWithShapes(node('[%cal Ga1a2]', '[%clk 0:01:00]'), []), ['[%clk 0:01:00]']],
      ['a comment made for them', commentsWithShapes(node(), [{ orig: 'e4', dest: 'e5', brush: 'yellow' }]), ['[%cal Ye4e5]']],
      ['text keeps the commands', commentsWithText(node('old [%eval 0.2]', 'older [%cal Ga1a2]'), 'new'), ['new [%eval 0.2] [%cal Ga1a2]']],
      ['no text, no commands', commentsWithText(node('old'), '  '), []],
    ];
    for (const [name, got, want] of cases) assert.deepEqual(got, want, name);
  });

  it('sets one move mark and one position mark at a time, the move\'s first, and keeps other NAGs', () => {
    const cases = [[[], 1, [1]], [[1], 2, [2]], [[2, 14], 6, [6, 14]], [[6, 14], 19, [6, 19]], [[6, 19], 19, [6]], [[146], 3, [3, 146]], [[3], 3, []]];
    for (const [nags, nag, want] of cases) assert.deepEqual(toggledNag(nags, nag), want, `${nags} + ${nag}`);
  });

  it('shows a move\'s own mark alone: the review\'s is shown only where the move has none', () => {
    const { tree } = treeFromPgn('1. e4 e5 2. Qh5 $1 Nc6 *');
    const [, e4, , qh5] = mainLine(tree);
    const review = { [qh5]: { mark: '??', kind: 'blunder' }, [e4]: { mark: '?!', kind: 'inaccuracy' } };
    const shown = moveList(tree, ROOT, review).flatMap((item) => item.moves ?? []).map((m) => m.san + m.nags + (m.mark?.mark ?? ''));
    assert.deepEqual(shown, ['e4?!', 'e5', 'Qh5!', 'Nc6']);
  });
});

describe('undo and redo', () => {
  it('go back and forth through every change, many steps deep; a change after an undo ends the redo', () => {
    let history = newHistory();
    for (let i = 0; i < 30; i++) history = recorded(history, { tree: i, node: i });
    let now = { tree: 30, node: 30 };
    for (let i = 29; i >= 10; i--) {
      const back = undone(history, now);
      assert.equal(back.entry.tree, i);
      ({ history, entry: now } = back);
    }
    for (let i = 11; i <= 15; i++) ({ history, entry: now } = redone(history, now));
    assert.equal(now.tree, 15);
    history = recorded(history, now);
    assert.equal(redone(history, { tree: 'changed' }), null, 'nothing to redo after a new change');
    assert.equal(history.past.length, 16);

    let long = newHistory();
    for (let i = 0; i < HISTORY_DEPTH + 50; i++) long = recorded(long, { tree: i });
    assert.equal(long.past.length, HISTORY_DEPTH);
    assert.equal(long.past[0].tree, 50, 'the oldest go first');
    assert.equal(undone(newHistory(), now), null);
  });
});

describe('a file of several games', () => {
  const FILE = [
    '[Event "Club night"]\n[Site "Leeds"]\n[Date "2024.03.??"]\n[White "Ada"]\n[Black "Ben"]\n[Result "1-0"]\n\n1. d4 d5 2. Nf3 { [%cal Gc1f4] } Nf6 1-0',
    '[White "Cy"]\n[Black "Di"]\n[Result "0-1"]\n[ECO "B20"]\n[Opening "Sicilian"]\n\n1. e4 c5 (1... e5) 0-1',
    '[White "Ed"]\n[Black "?"]\n[SetUp "1"]\n[FEN "4k3/8/4K3/8/8/8/8/R7 w - - 0 1"]\n\n1. Ra8# *',
    '1. Nf3 d5 2. d4',
  ].join('\n\n');

  it('each game is read with its own tags and moves, and its text opens it as a game of its own', () => {
    assert.equal(parsePgn(FILE).line.length, 4, 'the first game alone, as before');
    const games = splitPgn(FILE);
    assert.deepEqual(games.map((g) => g.line.length), [4, 2, 1, 3]);
    assert.deepEqual(games.map((g) => Object.fromEntries(g.tags).White ?? null), ['Ada', 'Cy', 'Ed', null]);
    assert.deepEqual(games.map((g) => g.result), ['1-0', '0-1', '*', null]);
    for (const game of games) {
      const { tree } = treeFromPgn(game.text);
      assert.deepEqual(mainLine(tree).slice(1).map((id) => tree.nodes[id].san), game.line.map((m) => m.san));
    }
    assert.equal(shapesOf(treeFromPgn(games[0].text).tree.nodes[3]).length, 1);
    assert.equal(splitPgn('\uFEFF1. e4 e5 *\n\n').length, 1);
    assert.throws(() => splitPgn('  \n% only an escape\n'), /no game/);
  });

  it('lists players, result, event and opening: the opening from the tags, else named from the moves', () => {
    const table = readTable(JSON.parse(JSON.stringify(openingTable(readCatalogue('D02a "Queen\'s Pawn: 2.Nf3"  1.d4 d5 2.Nf3 *\nA06a "Reti"  1.Nf3 d5 *')))));
    const summaries = gameSummaries(splitPgn(FILE), table);
    assert.deepEqual(summaries.map(({ white, black, result, event, date, opening, moves }) => [white, black, result, event, date, opening, moves]), [
      ['Ada', 'Ben', '1-0', 'Club night, Leeds', '2024.03', 'D02 Queen\'s Pawn: 2.Nf3', 2],
      ['Cy', 'Di', '0-1', '', '', 'B20 Sicilian', 1],
      ['Ed', '?', '*', '', '', '', 1],
      ['?', '?', '*', '', '', 'D02 Queen\'s Pawn: 2.Nf3', 2],
    ]);
    assert.equal(gameSummaries(splitPgn(FILE), null)[0].opening, '', 'no table, no name');
  });
});

describe('the book explorer\'s counts', () => {
  it('say how many lines reached a position and end there, so that they agree with the row of the move played', () => {
    const game = new Game();
    game.playUci('d2d4', 'person');
    const start = { position: game.positionCommand(0), moves: [{ uci: 'd2d4', lines: 4941 }, { uci: 'e2e4', lines: 10 }] };
    const after = { position: game.positionCommand(1), moves: [{ uci: 'd7d5', lines: 4000 }, { uci: 'g8f6', lines: 940 }] };
    const cases = [
      [after, start, 'moves', '4,940 book lines go on from here (4,941 reached this position; one ends here); click a move to play it.'],
      [after, null, 'moves', '4,940 book lines go on from here; click a move to play it.'],
      [{ ...after, moves: [] }, start, 'out', 'Out of the book: the 4,941 lines of the book that reached this position end here.'],
      [after, { ...start, moves: [{ uci: 'd2d4', lines: 4940 }] }, 'moves', '4,940 book lines go on from here; click a move to play it.'],
    ];
    for (const [known, before, state, note] of cases) {
      const shown = bookExplorer(game, 1, known, true, before);
      assert.equal(shown.state, state);
      assert.equal(bookNote(shown), note);
    }
  });
});
