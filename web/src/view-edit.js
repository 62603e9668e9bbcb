// The study's editing tools in the DOM, under the move list's tools (made
// here, so that the page's HTML stays as it is): the comment on the move
// shown (or before the first), its mark, the mark of the position, a button
// that clears the drawn shapes, and the keys of undo and redo. Part of the
// view: it draws what presentEdit() worked out and turns what the person
// does into actions.

import { $, inField, element, setHidden, setText } from './dom.js';

export class EditView {
  constructor(actions) {
    this.drawn = {};
    this.marks = element('div', { className: 'buttons move-marks', role: 'group' });
    this.marks.setAttribute('aria-label', 'Mark the move');
    this.position = element('select', { id: 'position-mark' });
    this.box = element('textarea', { id: 'comment-text', rows: 2, spellcheck: true, placeholder: 'A comment (Enter keeps it)' });
    this.label = element('label', { htmlFor: 'comment-text', id: 'comment-label' });
    // Before a variation's first move: a comment of its own, before the one after the move.
    this.beforeBox = element('textarea', { id: 'comment-before-text', rows: 2, spellcheck: true, placeholder: 'A comment before the move (Enter keeps it)' });
    this.beforeLabel = element('label', { htmlFor: 'comment-before-text', id: 'comment-before-label' });
    this.before = element('div', { className: 'comment-before', hidden: true }, this.beforeLabel, this.beforeBox);
    const clear = element('button', { type: 'button', id: 'clear-shapes', textContent: 'Clear arrows' });
    this.panel = element('div', { id: 'study-edit', className: 'study-edit', hidden: true },
      this.marks,
      element('div', { className: 'fields' }, element('label', {}, 'Position ', this.position), clear),
      this.before, this.label, this.box,
      element('p', { className: 'edit-hint', textContent: 'Draw on the board with the right button: an arrow by dragging, a circle by a click; Shift for red, Alt for blue, both for yellow.' }));
    $('tree-tools').after(this.panel);

    this.marks.addEventListener('click', (event) => {
      const mark = event.target.closest('button[data-nag]');
      if (mark) actions.nag(Number(mark.dataset.nag));
    });
    this.position.addEventListener('change', () => {
      // Choosing "no mark" clears the one set: the same mark again.
      const nag = Number(this.position.value || this.position.dataset.set);
      if (nag) actions.nag(nag);
    });
    clear.addEventListener('click', () => actions.shapes([]));
    // A comment is kept when its box is left, or on Enter (Shift+Enter for a new line).
    const keepOn = (box, keep) => {
      box.addEventListener('change', keep);
      box.addEventListener('keydown', (event) => {
        if (event.key !== 'Enter' || event.shiftKey) return;
        event.preventDefault();
        keep();
      });
    };
    keepOn(this.box, () => actions.comment(Number(this.box.dataset.node), this.box.value));
    keepOn(this.beforeBox, () => actions.commentBefore(Number(this.beforeBox.dataset.node), this.beforeBox.value));
    // Undo and redo of the tree's changes, in analysis.
    document.addEventListener('keydown', (event) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || inField(event.target)) return;
      if (document.body.dataset.mode !== 'analysis') return;
      const key = event.key.toLowerCase();
      const name = key === 'y' || (key === 'z' && event.shiftKey) ? 'redo-edit' : key === 'z' ? 'undo-edit' : null;
      if (!name) return;
      event.preventDefault();
      actions.command(name);
    });
  }

  render(edit) {
    setHidden(this.panel, !edit);
    if (!edit) return;
    // A step changes the marks' states and the label: the buttons and the
    // position's choices are made once (and again for the root, which has
    // no move to mark), not on every step.
    const marks = edit.moveMarks.map(({ nag }) => nag).join(' ');
    if (marks !== this.drawn.marks) {
      this.drawn.marks = marks;
      this.marks.replaceChildren(...edit.moveMarks.map(({ nag, glyph }) => {
        const mark = element('button', { type: 'button', textContent: glyph });
        mark.dataset.nag = String(nag);
        return mark;
      }));
    }
    edit.moveMarks.forEach(({ on }, i) => {
      const mark = this.marks.children[i];
      if (mark.className !== (on ? 'on' : '')) mark.className = on ? 'on' : '';
      if (mark.getAttribute('aria-pressed') !== String(on)) mark.setAttribute('aria-pressed', String(on));
    });
    const positions = JSON.stringify(edit.positionMarks);
    if (positions !== this.drawn.positions) {
      this.drawn.positions = positions;
      this.position.replaceChildren(element('option', { value: '', textContent: 'no mark' }),
        ...edit.positionMarks.map(({ nag, glyph, words }) => element('option', { value: String(nag), textContent: `${glyph} ${words}` })));
      this.drawn.position = undefined;
    }
    const position = edit.positionMark === null ? '' : String(edit.positionMark);
    if (position !== this.drawn.position || this.position.value !== position) {
      this.drawn.position = position;
      this.position.value = position;
      this.position.dataset.set = position;
    }
    setText(this.label, `Comment ${edit.of}`);
    fill(this.box, edit.node, edit.comment);
    setHidden(this.before, !edit.before);
    if (edit.before) {
      setText(this.beforeLabel, `Comment ${edit.before.of}`);
      fill(this.beforeBox, edit.node, edit.before.comment);
    }
  }
}

// The text being typed stays until it is kept, unless another move is shown.
function fill(box, node, comment) {
  if (String(node) !== box.dataset.node || document.activeElement !== box) {
    box.dataset.node = String(node);
    if (box.value !== comment) box.value = comment;
  }
}
