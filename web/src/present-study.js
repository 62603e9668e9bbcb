// What the study's editing tools show, from the page's state alone: the
// comment, marks and shapes of the move shown (in analysis), and the list
// of the games of a file. Pure, as present.js.
import { MOVE_MARKS, POSITION_MARKS, commentText, marksOf, preText, shapesOf } from './study.js';
import { ROOT, moveNumber } from './tree.js';

export function presentEdit(state) {
  if (state.mode !== 'analysis') return null;
  const { tree } = state;
  const node = tree.nodes[state.node];
  const marks = marksOf(node);
  const move = state.node === ROOT ? null : `${moveNumber(tree, state.node, true)} ${node.san}`.replace(/\. /, '.\u00a0');
  // The first move of a variation has a comment before it too, as the list
  // shows it (and any move that has one, a variation promoted).
  const startsVariation = move !== null && tree.nodes[node.parent].children[0] !== state.node;
  return {
    node: state.node,
    // What the comment is on, as the box's label says it.
    of: move === null ? 'before the first move' : `on ${move}`,
    comment: commentText(node),
    before: startsVariation || node.pre.length > 0 ? { of: `before ${move}`, comment: preText(node) } : null,
    moveMarks: state.node === ROOT ? [] : MOVE_MARKS.map(([nag, glyph]) => ({ nag, glyph, on: marks.move === nag })),
    positionMarks: POSITION_MARKS.map(([nag, glyph, words]) => ({ nag, glyph, words })),
    positionMark: marks.position,
    shapes: shapesOf(node),
  };
}

// The list of a file's games: [{ index, white, black, result, event, date, opening, moves, saved, open }], or null.
export function presentGameList(state) {
  const list = state.gameList;
  if (!list) return null;
  return list.summaries.map((summary, index) => ({ ...summary, index, saved: Boolean(list.saved[index]), open: list.open === index }));
}
