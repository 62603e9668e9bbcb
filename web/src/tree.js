// The game as a tree of moves: every move made from a position that already
// has a next move either is that move or starts a variation beside it. The
// first child of a node is its main continuation; the main line runs from
// the root through first children. Trees are values: every operation
// returns a new tree and leaves the one it was given as it was, so that an
// undo is the tree from before. Pure functions, no DOM, no engine.
//
// tree: { start (FEN), nodes: [node] } with nodes[id] (null once deleted);
// node: { id, parent, children: [id], fen (after the move; the start for the
// root), and for a move: san, uci, from, to, colour, by ('person'|'engine'|
// 'import'), book, nags: [n], comments: [text], pre: [text] (comments before
// the move, at the start of a variation) }. The root has comments too (those
// before the first move).
import { Chess } from 'chess.js';
import { Game } from './game.js';

export const ROOT = 0;

export function newTree(start) {
  return { start, nodes: [{ id: ROOT, parent: null, children: [], fen: start, comments: [], nags: [], pre: [] }] };
}

// A move from the position of fen, given as UCI (a promotion without its
// piece becomes a queen) or SAN: the node's move fields, or null when it is
// not legal there.
export function moveFrom(fen, move) {
  const chess = new Chess(fen);
  let played;
  try {
    played = /^[a-h][1-8][a-h][1-8][qrbn]?$/.test(move)
      ? chess.move({ from: move.slice(0, 2), to: move.slice(2, 4), promotion: move[4] ?? 'q' })
      : chess.move(move);
  } catch {
    return null;
  }
  return {
    san: played.san,
    uci: played.from + played.to + (played.promotion ?? ''),
    from: played.from,
    to: played.to,
    fen: chess.fen(),
    colour: played.color,
  };
}

// Adds a move (moveFrom's fields, with by and book) after node parent:
// { tree, id }. The same move as a child there already is that child.
export function addMove(tree, parent, move, extra = {}) {
  const at = tree.nodes[parent];
  const same = at.children.find((child) => tree.nodes[child].uci === move.uci);
  if (same !== undefined) return { tree, id: same };
  const id = tree.nodes.length;
  const node = { by: 'person', book: false, nags: [], comments: [], pre: [], ...move, ...extra, id, parent, children: [] };
  const nodes = tree.nodes.slice();
  nodes[parent] = { ...at, children: [...at.children, id] };
  nodes.push(node);
  return { tree: { ...tree, nodes }, id };
}

// A node's fields changed (comments, nags ...): a new tree.
export function withNode(tree, id, change) {
  const nodes = tree.nodes.slice();
  nodes[id] = { ...nodes[id], ...change };
  return { ...tree, nodes };
}

// The ids from the root to id, both included.
export function pathTo(tree, id) {
  const path = [];
  for (let at = id; at !== null; at = tree.nodes[at].parent) path.push(at);
  return path.reverse();
}

// The line through id: its path, then on through first children to the end.
export function lineThrough(tree, id) {
  const line = pathTo(tree, id);
  for (let at = tree.nodes[id]; at.children.length > 0; at = tree.nodes[at.children[0]]) line.push(at.children[0]);
  return line;
}

export const mainLine = (tree) => lineThrough(tree, ROOT);

export function isMain(tree, id) {
  return pathTo(tree, id).every((at, i, path) => i === 0 || tree.nodes[path[i - 1]].children[0] === at);
}

// The node that starts the variation id lies in: the last node of its path
// that is not its parent's first child; null on the main line.
export function variationStart(tree, id) {
  const path = pathTo(tree, id);
  for (let i = path.length - 1; i > 0; i--) if (tree.nodes[path[i - 1]].children[0] !== path[i]) return path[i];
  return null;
}

function reorder(tree, id, index) {
  const parent = tree.nodes[tree.nodes[id].parent];
  const children = parent.children.filter((child) => child !== id);
  children.splice(index, 0, id);
  return withNode(tree, parent.id, { children });
}

// The variation id lies in moves one place up among its siblings (to the
// main continuation when it was the second). The tree as it was on the main line.
export function promote(tree, id) {
  const start = variationStart(tree, id);
  if (start === null) return tree;
  const siblings = tree.nodes[tree.nodes[start].parent].children;
  return reorder(tree, start, siblings.indexOf(start) - 1);
}

// Every move from the root to id becomes its parent's first child: the
// line through id is the main line.
export function makeMain(tree, id) {
  let result = tree;
  for (const at of pathTo(tree, id).slice(1)) result = reorder(result, at, 0);
  return result;
}

// Removes id and every move after it (not the root).
export function deleteFrom(tree, id) {
  if (id === ROOT) return tree;
  const nodes = tree.nodes.slice();
  const parent = nodes[tree.nodes[id].parent];
  nodes[parent.id] = { ...parent, children: parent.children.filter((child) => child !== id) };
  const gone = [id];
  while (gone.length) {
    const at = gone.pop();
    gone.push(...tree.nodes[at].children);
    nodes[at] = null;
  }
  return { ...tree, nodes };
}

// How many moves the tree holds.
export const moveCount = (tree) => tree.nodes.reduce((n, node) => n + (node ? 1 : 0), -1);

// The sibling delta places from id (a variation of the same move), or id itself.
export function sibling(tree, id, delta) {
  if (id === ROOT) return id;
  const siblings = tree.nodes[tree.nodes[id].parent].children;
  const index = siblings.indexOf(id) + delta;
  return index >= 0 && index < siblings.length ? siblings[index] : id;
}

// The line of ids as the page's Game: its moves are the tree's nodes (each
// knows its node, move.id), taken as they are, not played again.
export function gameOfLine(tree, line) {
  const game = new Game(tree.start, line.slice(1).map((id) => tree.nodes[id]));
  game.ids = line;
  return game;
}

// The tree of a Game's moves (one line).
export function treeOfGame(game) {
  let tree = newTree(game.startFen);
  let at = ROOT;
  for (const move of game.moves) {
    const { san, uci, from, to, fen, colour, by, book } = move;
    ({ tree, id: at } = addMove(tree, at, { san, uci, from, to, fen, colour }, { by, book }));
  }
  return tree;
}

// A move's number and side as written in a move list: "12." before White's
// move, "12..." before Black's (from the position before it).
export function moveNumber(tree, id, black = false) {
  const [, side, , , , fullmove] = tree.nodes[tree.nodes[id].parent].fen.split(' ');
  if (side === 'w') return `${fullmove}.`;
  return black ? `${fullmove}...` : '';
}
