// The book explorer's part of the DOM: a panel of its own (made here, so that
// the page's HTML stays as it is), drawn from present()'s book model, and one
// listener that turns a click on a move into actions.bookMove(uci). Called
// from view.js only.
import { bookNote } from './book.js';
import { formatNumber } from './present.js';
import { setHidden, setText } from './dom.js';

export class BookView {
  constructor(actions, after) {
    const panel = document.createElement('section');
    panel.id = 'book-explorer';
    panel.className = 'book-explorer';
    panel.setAttribute('aria-labelledby', 'book-heading');
    panel.innerHTML = `
      <h2 id="book-heading">Opening book</h2>
      <p id="book-note" class="book-note"></p>
      <table id="book-moves" class="book-moves" hidden>
        <thead><tr><th scope="col">Move</th><th scope="col">Lines</th><th scope="col">Share</th></tr></thead>
        <tbody></tbody>
      </table>`;
    after.after(panel);
    this.panel = panel;
    this.note = panel.querySelector('#book-note');
    this.table = panel.querySelector('#book-moves');
    this.drawn = null;
    this.table.addEventListener('click', (event) => {
      const button = event.target.closest('button[data-uci]');
      if (button && !button.disabled) actions.bookMove(button.dataset.uci);
    });
  }

  render(book) {
    const key = JSON.stringify(book);
    if (key === this.drawn) return;
    this.drawn = key;
    // For anyone reading the page's DOM, the tests among them.
    this.panel.dataset.state = book.state;
    this.panel.dataset.ply = String(book.ply);
    setText(this.note, bookNote(book));
    setHidden(this.table, book.state !== 'moves');
    this.table.tBodies[0].replaceChildren(...book.moves.map((move) => {
      const row = document.createElement('tr');
      const button = Object.assign(document.createElement('button'), { type: 'button', textContent: move.san });
      button.dataset.uci = move.uci;
      button.dataset.lines = String(move.lines);
      button.disabled = !book.playable;
      button.setAttribute('aria-label', `${move.san}: ${move.lines} book lines`);
      const first = [button];
      // The opening the move leads to, as text: the catalogue's names are data.
      if (move.opening) {
        const name = Object.assign(document.createElement('span'), { className: 'book-opening', textContent: `${move.opening.code} ${move.opening.name}` });
        first.push(name);
      }
      const cells = [first, [formatNumber(move.lines)], [move.share]].map((content) => {
        const cell = document.createElement('td');
        cell.append(...content);
        return cell;
      });
      row.append(...cells);
      return row;
    }));
  }
}
