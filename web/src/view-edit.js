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
    const clear = element('button', { type: 'button', id: 'clear-shapes', textContent: 'Clear arrows' });
    this.panel = element('div', { id: 'study-edit', className: 'study-edit', hidden: true },
      this.marks,
      element('div', { className: 'fields' }, element('label', {}, 'Position ', this.position), clear),
      this.label, this.box,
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
    // The comment is kept when the box is left, or on Enter (Shift+Enter for a new line).
    const keepComment = () => actions.comment(Number(this.box.dataset.node), this.box.value);
    this.box.addEventListener('change', keepComment);
    this.box.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.shiftKey) return;
      event.preventDefault();
      keepComment();
    });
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
    const key = JSON.stringify([edit.moveMarks, edit.positionMark, edit.of]);
    if (key !== this.drawn.marks) {
      this.drawn.marks = key;
      this.marks.replaceChildren(...edit.moveMarks.map(({ nag, glyph, on }) => {
        const mark = element('button', { type: 'button', textContent: glyph, className: on ? 'on' : '' });
        mark.dataset.nag = String(nag);
        mark.setAttribute('aria-pressed', String(on));
        return mark;
      }));
      this.position.replaceChildren(element('option', { value: '', textContent: 'no mark' }),
        ...edit.positionMarks.map(({ nag, glyph, words }) => element('option', { value: String(nag), textContent: `${glyph} ${words}` })));
      this.position.value = edit.positionMark === null ? '' : String(edit.positionMark);
      this.position.dataset.set = edit.positionMark === null ? '' : String(edit.positionMark);
      setText(this.label, `Comment ${edit.of}`);
    }
    // The text being typed stays until it is kept, unless another move is shown.
    if (String(edit.node) !== this.box.dataset.node || document.activeElement !== this.box) {
      this.box.dataset.node = String(edit.node);
      if (this.box.value !== edit.comment) this.box.value = edit.comment;
    }
  }
}
