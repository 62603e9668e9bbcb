// The move list from the move tree, as the page shows it: the main line in
// numbered rows, and after a move its comments and the variations that are
// alternatives to it, each inline with its own variations in brackets (as
// lichess shows them). Pure, as present.js.
import { NAG_GLYPH } from './pgn.js';
import { ROOT, isMain, moveNumber, variationStart } from './tree.js';

// A comment as shown: without the commands of other programs ([%clk ...], [%eval ...]).
export const shownComment = (text) => text.replace(/\[%[^\]]*\]/g, '').replace(/\s+/g, ' ').trim();

// Signs for the commonest NAGs about the position.
const NAG_SIGN = { 7: '\u25a1', 10: '=', 13: '\u221e', 14: '\u2a72', 15: '\u2a71', 16: '\u00b1', 17: '\u2213', 18: '+\u2212', 19: '\u2212+', 22: '\u2a00', 146: 'N' };

// The marks and NAGs of a move as text after it: a move's mark glued to it
// ("?!" for $6), the others after a space (" \u00b1" for $16, " $99" for one without a sign).
export const nagText = (nags) => nags.map((n) => NAG_GLYPH[n] ?? ` ${NAG_SIGN[n] ?? `$${n}`}`).join('');

function comments(node) {
  return node.comments.map(shownComment).filter(Boolean);
}

// One move of a variation, and on through its line: tokens
// { kind: 'move', id, text, nags, current } | { kind: 'comment', text } | { kind: 'open' } | { kind: 'close' }.
function variationTokens(tree, id, current, into) {
  let at = id;
  let numbered = true;
  for (;;) {
    const node = tree.nodes[at];
    for (const text of node.pre.map(shownComment).filter(Boolean)) into.push({ kind: 'comment', text });
    into.push({ kind: 'move', id: at, text: `${moveNumber(tree, at, numbered)} ${node.san}`.trim(), nags: nagText(node.nags), current: at === current });
    const said = comments(node);
    for (const text of said) into.push({ kind: 'comment', text });
    numbered = said.length > 0;
    if (at !== id) {
      for (const other of tree.nodes[node.parent].children.slice(1)) {
        into.push({ kind: 'open' });
        variationTokens(tree, other, current, into);
        into.push({ kind: 'close' });
        numbered = true;
      }
    }
    if (node.children.length === 0) return into;
    at = node.children[0];
  }
}

// A row's item, kept by its first move's node (a tree's nodes are values;
// a node's place and number never change): the same item while its moves,
// their marks and the current one are the same, so that the view knows an
// unchanged row by its item alone and a long game costs a lookup a row.
const rowKept = new WeakMap();
function rowItem(tree, nodes, marks, current) {
  const kept = rowKept.get(nodes[0]);
  const moves = nodes.map((node) => ({ node, mark: node.nags.some((n) => n >= 1 && n <= 6) ? null : marks[node.id] ?? null, current: node.id === current }));
  if (kept && kept.moves.length === moves.length &&
    kept.moves.every((m, i) => m.node === moves[i].node && m.mark === moves[i].mark && m.current === moves[i].current)) return kept.item;
  const first = nodes[0];
  const ply = pathLength(tree, first.id);
  const item = {
    kind: 'row',
    number: Number(tree.nodes[first.parent].fen.split(' ')[5]),
    ellipsis: first.colour === 'b',
    // The review's mark only where the move has none of its own: two would read as one ("!??").
    moves: moves.map(({ node, mark, current: isCurrent }, i) => ({
      id: node.id, ply: ply + i, san: node.san, nags: nagText(node.nags), book: node.book, mark, current: isCurrent,
    })),
  };
  rowKept.set(first, { moves, item });
  return item;
}

function pathLength(tree, id) {
  let n = 0;
  for (let at = id; at !== ROOT; at = tree.nodes[at].parent) n += 1;
  return n;
}

// The list: [{ kind: 'row', number, ellipsis, moves: [{ id, ply, san, nags, book, mark, current }] }
// | { kind: 'comment', text } | { kind: 'variations', lines: [tokens] }].
// marks: the review's, by node id; current: the move marked as shown (none when null).
export function moveList(tree, current, marks = {}) {
  const items = [];
  for (const text of comments(tree.nodes[ROOT])) items.push({ kind: 'comment', text });
  let row = null;
  const endRow = () => {
    if (row) items.push(rowItem(tree, row, marks, current));
    row = null;
  };
  for (let at = tree.nodes[ROOT]; at.children.length > 0;) {
    const node = tree.nodes[at.children[0]];
    if (!row || node.colour === 'w') {
      endRow();
      row = [];
    }
    row.push(node);
    const said = node.comments.length > 0 ? comments(node) : [];
    const others = at.children.slice(1);
    if (said.length > 0 || others.length > 0) {
      endRow();
      for (const text of said) items.push({ kind: 'comment', text });
      if (others.length > 0) items.push({ kind: 'variations', lines: others.map((other) => variationTokens(tree, other, current, [])) });
    }
    at = node;
  }
  endRow();
  return items;
}

// What the list's tools may do with the move shown: promote its variation,
// make it the main line, delete it and what follows; undo and redo.
export function treeTools(tree, current, canUndo, canRedo = false) {
  const inVariation = current !== ROOT && !isMain(tree, current);
  return {
    promote: inVariation,
    'make-main': inVariation,
    delete: current !== ROOT,
    undo: canUndo,
    redo: canRedo,
    variation: inVariation ? variationStart(tree, current) : null,
  };
}
