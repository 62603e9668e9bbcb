// The board for the keyboard and for screen readers: a grid of 64 cells
// laid over the drawn board, one per square, named by its square and piece
// ("e4, white pawn"). The arrow keys move between squares as they lie on the
// screen; Enter or Space picks up a piece and puts it down through the
// board itself, exactly as a click would; Escape (or the same square again)
// puts it back. Part of the
// view: it draws the squares present() named.

import { $ } from './dom.js';

const STEP = { ArrowUp: [0, -1], ArrowDown: [0, 1], ArrowLeft: [-1, 0], ArrowRight: [1, 0] };

export class BoardKeys {
  // board: the page's chessground, whose selection the keys work;
  // picked(): called after each pick, for the move it may have made.
  constructor(board, picked = () => {}) {
    this.board = board;
    this.picked = picked;
    this.grid = $('board-keys');
    this.focused = null;  // the square that takes the keys (the grid's one tab stop)
    this.drawn = null;
    this.grid.addEventListener('keydown', (event) => this.key(event));
    this.grid.addEventListener('focusin', (event) => {
      const cell = event.target.closest('[data-square]');
      if (cell) this.focused = cell.dataset.square;
    });
  }

  // squares: 8 rows of names, rank 8 first (present().board.squares).
  // The cells are made once for each way the board is turned; a move
  // changes the words of the few squares it touched.
  render(squares, orientation) {
    const rows = orientation === 'w' ? squares : squares.slice().reverse().map((row) => row.slice().reverse());
    if (orientation !== this.drawn) {
      this.drawn = orientation;
      const hadFocus = this.grid.contains(document.activeElement);
      this.focused ??= orientation === 'w' ? 'e2' : 'e7';
      this.cells = [];
      this.grid.replaceChildren(...rows.map((row) => {
        const line = document.createElement('div');
        line.setAttribute('role', 'row');
        line.append(...row.map((words) => {
          const cell = document.createElement('div');
          const square = words.slice(0, 2);
          cell.setAttribute('role', 'gridcell');
          cell.dataset.square = square;
          cell.tabIndex = square === this.focused ? 0 : -1;
          this.cells.push(cell);
          return cell;
        }));
        return line;
      }));
      if (hadFocus) this.cell(this.focused)?.focus();
    }
    rows.flat().forEach((words, i) => {
      if (this.cells[i].dataset.words !== words) this.cells[i].dataset.words = words;
    });
    this.markSelection();
  }

  cell(square) {
    return this.grid.querySelector(`[data-square="${square}"]`);
  }

  // The square picked up, as the board has it, told on its cell.
  markSelection() {
    const selected = this.board.state.selected;
    for (const cell of this.cells ?? []) {
      const picked = cell.dataset.square === selected;
      const label = cell.dataset.words + (picked ? ', picked up' : '');
      if (cell.getAttribute('aria-label') !== label) cell.setAttribute('aria-label', label);
      if (cell.getAttribute('aria-selected') !== String(picked)) cell.setAttribute('aria-selected', String(picked));
    }
  }

  key(event) {
    const cell = event.target.closest('[data-square]');
    if (!cell || event.ctrlKey || event.metaKey || event.altKey) return;
    const square = cell.dataset.square;
    if (event.key in STEP) {
      const cells = [...this.grid.querySelectorAll('[data-square]')];
      const index = cells.indexOf(cell);
      const [dx, dy] = STEP[event.key];
      const [x, y] = [index % 8 + dx, Math.floor(index / 8) + dy];
      if (x >= 0 && x < 8 && y >= 0 && y < 8) this.moveFocus(cells[y * 8 + x]);
    } else if (event.key === 'Home' || event.key === 'End') {
      const cells = cell.parentElement.children;
      this.moveFocus(event.key === 'Home' ? cells[0] : cells[7]);
    } else if (event.key === 'Enter' || event.key === ' ') {
      if (!event.repeat) this.pick(square);
    } else if (event.key === 'Escape') {
      this.board.selectSquare(null);
      this.markSelection();
    } else return;
    // The board's keys are the board's: not a step through the game nor the engine's move.
    event.preventDefault();
    event.stopPropagation();
  }

  moveFocus(target) {
    for (const cell of this.grid.querySelectorAll('[tabindex="0"]')) cell.tabIndex = -1;
    target.tabIndex = 0;
    this.focused = target.dataset.square;
    target.focus();
  }

  // As a click on the square: picks up the piece there, or puts the one
  // picked up down there (the board then tells the page of the move).
  pick(square) {
    // The square picked up again puts the piece back, as Escape does.
    this.board.selectSquare(this.board.state.selected === square ? null : square);
    this.markSelection();
    this.picked();
  }
}
