// The board editor in the DOM: a dialog with a board of its own, where the
// pieces move freely, a palette of pieces to drag onto it (or to pick and
// then click squares with), and the position's other fields. Part of the
// view: it draws presentEditor()'s model and sends each change as an action.
import { Chessground } from 'chessground';
import { PIECES } from './editor.js';
import { $ } from './dom.js';

const ROLE = { k: 'king', q: 'queen', r: 'rook', b: 'bishop', n: 'knight', p: 'pawn' };
const COLOUR = { w: 'white', b: 'black' };
const pieceOf = (letter) => ({ role: ROLE[letter.toLowerCase()], color: letter < 'a' ? 'white' : 'black' });
const letterOf = ({ role, color }) => {
  const letter = Object.keys(ROLE).find((k) => ROLE[k] === role);
  return color === 'white' ? letter.toUpperCase() : letter;
};

export class EditorView {
  // actions: edit(change) (editor.js: editPosition), editorDone('analyse'|'w'|'b').
  constructor(actions) {
    this.dialog = $('editor');
    this.drawn = {};
    this.board = Chessground($('editor-board'), {
      coordinates: true,
      movable: { free: true, color: 'both', showDests: false },
      draggable: { showGhost: true, deleteOnDropOff: true },
      premovable: { enabled: false },
      highlight: { lastMove: false, check: false },
      animation: { enabled: false },
      drawable: { enabled: false },
      // A drag on the board, or from the palette, has changed its pieces.
      events: {
        change: () => {
          this.drawn.placement = null;
          const pieces = {};
          for (const [square, piece] of this.board.state.pieces) pieces[square] = letterOf(piece);
          actions.edit({ op: 'pieces', pieces });
        },
      },
    });

    for (const [id, letters] of [['editor-white', PIECES.slice(0, 6)], ['editor-black', PIECES.slice(6)]]) {
      $(id).replaceChildren(...letters.map((letter) => {
        const { role, color } = pieceOf(letter);
        const button = document.createElement('button');
        button.type = 'button';
        button.dataset.piece = letter;
        button.setAttribute('aria-label', `${color} ${role}`);
        button.title = `${color} ${role}: drag it onto the board, or pick it and click squares`;
        button.append(Object.assign(document.createElement('piece'), { className: `${role} ${color}` }));
        return button;
      }));
    }
    // A piece dragged from the palette is the board's to drop.
    const drag = (event) => {
      const button = event.target.closest('button[data-piece]');
      if (!button || (event.type === 'mousedown' && event.button !== 0)) return;
      event.preventDefault();
      // The dialog's layout may have moved the board since it was measured.
      this.board.state.dom.bounds.clear();
      this.board.dragNewPiece(pieceOf(button.dataset.piece), event, true);
    };
    for (const palette of this.dialog.querySelectorAll('.editor-palette')) {
      palette.addEventListener('mousedown', drag);
      palette.addEventListener('touchstart', drag, { passive: false });
    }
    // A piece picked (or the eraser): a click on a square puts it there (or
    // takes what is there), before the board would start a drag.
    const put = (event) => {
      const tool = this.drawn.tool;
      if (!tool || (event.type === 'mousedown' && event.button !== 0)) return;
      const point = event.targetTouches?.[0] ?? event;
      this.board.state.dom.bounds.clear();
      const square = this.board.getKeyAtDomPos([point.clientX, point.clientY]);
      if (!square) return;
      event.preventDefault();
      event.stopPropagation();
      actions.edit(tool === 'remove' ? { op: 'remove', square } : { op: 'put', square, piece: tool });
    };
    $('editor-board').addEventListener('mousedown', put, { capture: true });
    $('editor-board').addEventListener('touchstart', put, { capture: true, passive: false });

    this.dialog.addEventListener('click', (event) => {
      const button = event.target.closest('button');
      if (!button || button.disabled) return;
      if (button.dataset.piece) actions.edit({ op: 'tool', tool: button.dataset.piece });
      else if (button.dataset.edit) actions.edit({ op: button.dataset.edit, tool: button.dataset.edit === 'tool' ? button.dataset.tool || null : undefined });
      else if (button.dataset.done) actions.editorDone(button.dataset.done);
    });
    $('editor-turn').addEventListener('change', () => actions.edit({ op: 'turn', colour: $('editor-turn').value }));
    for (const box of this.dialog.querySelectorAll('input[data-right]'))
      box.addEventListener('change', () => actions.edit({ op: 'right', right: box.dataset.right, on: box.checked }));
    $('editor-fen').addEventListener('change', () => actions.edit({ op: 'fen', text: $('editor-fen').value }));
    $('editor-fen').addEventListener('keydown', (event) => {
      if (event.key === 'Enter') actions.edit({ op: 'fen', text: $('editor-fen').value });
    });
    // The page's keys (steps, flip, the engine's move) are not for the editor.
    this.dialog.addEventListener('keydown', (event) => event.stopPropagation());
    this.dialog.addEventListener('cancel', (event) => {
      event.preventDefault();
      actions.edit({ op: 'close' });
    });
  }

  // model: presentEditor()'s, or null when the editor is closed; orientation: the page's board's.
  render(model, orientation) {
    const dialog = this.dialog;
    if (!model) {
      if (dialog.open) dialog.close();
      this.drawn = {};
      return;
    }
    if (!dialog.open) {
      dialog.showModal();
      // The board was laid out hidden: it measures itself again.
      this.board.set({ orientation: COLOUR[orientation] });
      this.board.redrawAll();
    }
    if (model.placement !== this.drawn.placement) {
      this.drawn.placement = model.placement;
      this.board.set({ fen: model.placement });
    }
    $('editor-board').dataset.fen = model.fen;
    this.drawn.tool = model.tool;
    for (const button of dialog.querySelectorAll('button[data-piece], button[data-edit="tool"]')) {
      const tool = button.dataset.piece ?? (button.dataset.tool || null);
      button.setAttribute('aria-pressed', String(tool === model.tool));
    }
    $('editor-board').classList.toggle('placing', Boolean(model.tool));
    $('editor-turn').value = model.turn;
    for (const { right, on, possible } of model.rights) {
      const box = dialog.querySelector(`input[data-right="${right}"]`);
      box.checked = on;
      box.disabled = !possible;
    }
    // The field follows the position; a FEN typed and refused stays for the person to mend.
    if (model.fen !== this.drawn.fen) {
      this.drawn.fen = model.fen;
      $('editor-fen').value = model.fen;
    }
    $('editor-error').hidden = !model.error;
    $('editor-error').textContent = model.error ?? '';
    for (const button of dialog.querySelectorAll('button[data-done]')) button.disabled = !model.startable;
  }
}
