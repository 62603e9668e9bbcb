// Editing a study: the comment on a move (or before the first, or before a
// variation's first move), its mark
// (!, ?, !!, ??, !?, ?!) and the mark of the position after it (=, ±, ...),
// the arrows and circles drawn on it, and the history of the tree's changes
// for undo and redo. The arrows and circles live in the move's comments as
// lichess writes them ([%cal Gg1f3,Re2e4] [%csl Gd4]), so that they are
// saved, exported and imported with the comments, untouched where nobody
// drew. Pure functions on tree nodes (tree.js), no DOM.

// The colours of the shapes a person draws (the board's brushes) and their
// letters in [%cal]/[%csl].
const COLOUR_LETTER = { green: 'G', red: 'R', yellow: 'Y', blue: 'B' };
const LETTER_COLOUR = { G: 'green', R: 'red', Y: 'yellow', B: 'blue' };
const SHAPE_COMMAND = /\[%(cal|csl)\s+([^\]]*)\]/g;
const ANY_COMMAND = /\[%[^\]]*\]/g;

// The marks a person sets: of the move (NAGs 1 to 6) and of the position
// after it (NAGs 10 to 19), one of each at a time.
export const MOVE_MARKS = [[1, '!'], [2, '?'], [3, '!!'], [4, '??'], [5, '!?'], [6, '?!']];
export const POSITION_MARKS = [[10, '=', 'equal'], [13, '\u221e', 'unclear'], [14, '\u2a72', 'White is slightly better'],
  [15, '\u2a71', 'Black is slightly better'], [16, '\u00b1', 'White is better'], [17, '\u2213', 'Black is better'],
  [18, '+\u2212', 'White is winning'], [19, '\u2212+', 'Black is winning']];
const isMoveMark = (nag) => nag >= 1 && nag <= 6;
const isPositionMark = (nag) => nag >= 10 && nag <= 19;

// The arrows and circles of a node's comments: [{ orig, dest?, brush }].
export function shapesOf(node) {
  const shapes = [];
  for (const comment of node.comments) {
    for (const [, kind, list] of comment.matchAll(SHAPE_COMMAND)) {
      for (const item of list.split(',')) {
        const match = item.trim().match(kind === 'cal' ? /^([GRYB])([a-h][1-8])([a-h][1-8])$/ : /^([GRYB])([a-h][1-8])$/);
        if (!match) continue;
        const shape = { orig: match[2], brush: LETTER_COLOUR[match[1]] };
        if (match[3]) shape.dest = match[3];
        shapes.push(shape);
      }
    }
  }
  return shapes;
}

// The commands of the shapes, as lichess writes them: circles, then arrows.
function shapeCommands(shapes) {
  const letter = (s) => COLOUR_LETTER[s.brush] ?? 'G';
  const circles = shapes.filter((s) => !s.dest).map((s) => letter(s) + s.orig);
  const arrows = shapes.filter((s) => s.dest).map((s) => letter(s) + s.orig + s.dest);
  return [circles.length ? `[%csl ${circles.join(',')}]` : '', arrows.length ? `[%cal ${arrows.join(',')}]` : ''].join('');
}

const tidy = (text) => text.replace(/\s+/g, ' ').trim();

// The node's comments with these shapes in place of those they had: the
// old commands go, the new ones join the first comment (or make one).
export function commentsWithShapes(node, shapes) {
  const rest = node.comments.map((c) => tidy(c.replace(SHAPE_COMMAND, '')));
  const commands = shapeCommands(shapes.filter((s) => s.orig));
  const first = rest.findIndex(Boolean);
  if (commands) {
    if (first >= 0) rest[first] = `${rest[first]} ${commands}`;
    else rest.unshift(commands);
  }
  return rest.filter(Boolean);
}

// Comments as the person reads and edits them: the text of all of them,
// without the commands of programs.
const textOf = (comments) => comments.map((c) => tidy(c.replace(ANY_COMMAND, ''))).filter(Boolean).join(' ');

// The comments once the person's text is this: one comment, the text after
// the commands they had ([%clk], [%eval], the shapes), which stay.
function withText(comments, text) {
  const commands = comments.flatMap((c) => c.match(ANY_COMMAND) ?? []).join(' ');
  const joined = tidy(`${tidy(text)} ${commands}`);
  return joined ? [joined] : [];
}

// The comment after a node's move (for the root, before the first move).
export const commentText = (node) => textOf(node.comments);
export const commentsWithText = (node, text) => withText(node.comments, text);

// The comment before a node's move, which PGN has at the start of a
// variation: "( { The quiet way } 2... Nf6 )".
export const preText = (node) => textOf(node.pre);
export const preWithText = (node, text) => withText(node.pre, text);

// The NAGs with this move mark (or position mark) set, or cleared when it
// was the one set; the other kind and any other NAG stay.
export function toggledNag(nags, nag) {
  const kind = isMoveMark(nag) ? isMoveMark : isPositionMark;
  if (nags.includes(nag)) return nags.filter((n) => n !== nag);
  const others = nags.filter((n) => !kind(n));
  // The move's mark first, as it is written glued to the move.
  return isMoveMark(nag) ? [nag, ...others] : [...others, nag];
}

// The marks set on a node: { move: nag|null, position: nag|null }.
export const marksOf = (node) => ({
  move: node.nags.find(isMoveMark) ?? null,
  position: node.nags.find(isPositionMark) ?? null,
});

// The history of the tree's changes: { past: [{ tree, node }], future } and
// what undo and redo give back. Trees are values (tree.js), so an entry is
// the whole tree as it was, at no more cost than a reference.
export const HISTORY_DEPTH = 200;
export const newHistory = () => ({ past: [], future: [] });

// The state before a change: undo brings it back; a change after an undo
// drops what redo would have brought.
export const recorded = (history, before) => ({ past: [...history.past.slice(1 - HISTORY_DEPTH), before], future: [] });

// { history, entry } for an undo from the state now, or null when there is nothing to undo.
export function undone(history, now) {
  if (history.past.length === 0) return null;
  return { entry: history.past.at(-1), history: { past: history.past.slice(0, -1), future: [...history.future, now] } };
}

export function redone(history, now) {
  if (history.future.length === 0) return null;
  return { entry: history.future.at(-1), history: { past: [...history.past, now], future: history.future.slice(0, -1) } };
}
