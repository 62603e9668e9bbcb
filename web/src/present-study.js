// What the study's editing tools show, from the page's state alone: the
// comment, marks and shapes of the move shown (in analysis), and the list
// of the games of a file. Pure, as present.js.
import { MOVE_MARKS, POSITION_MARKS, commentText, marksOf, shapesOf } from './study.js';
import { ROOT, moveNumber } from './tree.js';

export function presentEdit(state) {
  if (state.mode !== 'analysis') return null;
  const { tree } = state;
  const node = tree.nodes[state.node];
  const marks = marksOf(node);
  return {
    node: state.node,
    // What the comment is on, as the box's label says it.
    of: state.node === ROOT ? 'before the first move' : `on ${moveNumber(tree, state.node, true)} ${node.san}`.replace(/\. /, '.\u00a0'),
    comment: commentText(node),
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
