// What the person sees: the board (chessground), the move list, the status
// lines, the engine's thinking and the FEN and PGN boxes. No chess rules and
// no engine here; the page's controller (main.js) decides what to show.
import { Chessground } from 'chessground';

const $ = (id) => document.getElementById(id);
const COLOUR = { w: 'white', b: 'black' };

export class View {
  constructor({ onMove }) {
    this.boardElement = $('board');
    this.board = Chessground(this.boardElement, {
      coordinates: true,
      movable: { free: false, showDests: true, events: { after: (from, to) => onMove(from, to) } },
      premovable: { enabled: false },
      draggable: { showGhost: true },
      highlight: { lastMove: true, check: true },
      animation: { duration: 150 },
    });
    this.buttons = {};
    for (const id of ['new-game', 'take-back', 'flip', 'analyse', 'first', 'back', 'forward', 'last', 'setup', 'copy-pgn'])
      this.buttons[id] = $(id);
    this.colour = $('colour');
    this.movetime = $('movetime');
    this.fen = $('fen');
  }

  // position: { fen, orientation 'w'|'b', turn 'w'|'b', check, lastMove [from, to],
  // movable: the colour that may move now ('w'|'b') or null, dests Map }
  showPosition({ fen, orientation, turn, check, lastMove, movable, dests }) {
    this.board.set({
      fen,
      orientation: COLOUR[orientation],
      turnColor: COLOUR[turn],
      check: check ? COLOUR[turn] : false,
      lastMove,
      movable: { color: movable ? COLOUR[movable] : undefined, dests: movable ? dests : new Map() },
    });
    this.boardElement.dataset.fen = fen;  // for tests and for anyone reading the page's DOM
    if (document.activeElement !== this.fen) this.fen.value = fen;
  }

  // moves: the game's move records; current: the ply shown; onPick(ply).
  showMoves(moves, current, onPick) {
    const list = $('moves');
    list.replaceChildren();
    let item = null;
    moves.forEach((move, i) => {
      if (move.colour === 'w' || !item) {
        item = document.createElement('li');
        item.value = Number(move.fen.split(' ')[5]) - (move.colour === 'w' ? 0 : 1);
        list.append(item);
        if (move.colour === 'b') item.append(Object.assign(document.createElement('span'), { className: 'ellipsis', textContent: '\u2026 ' }));
      }
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'move' + (i + 1 === current ? ' current' : '');
      button.dataset.ply = String(i + 1);
      button.textContent = move.san;
      if (move.book) {
        const mark = document.createElement('span');
        mark.className = 'book';
        mark.textContent = 'book';
        mark.title = "from the engine's opening book";
        button.append(mark);
        button.setAttribute('aria-label', `${move.san}, book move`);
      }
      if (i + 1 === current) button.setAttribute('aria-current', 'step');
      button.addEventListener('click', () => onPick(i + 1));
      item.append(button);
    });
    list.querySelector('.current')?.scrollIntoView({ block: 'nearest' });
  }

  status(text) {
    $('status').textContent = text;
  }

  result(text) {
    $('result').hidden = !text;
    $('result').textContent = text ?? '';
  }

  // thinking: { depth, score, line, nodes, speed, note } as texts; missing ones show a dash.
  thinking(thinking = {}) {
    const dash = '\u2013';
    $('depth').textContent = thinking.depth ?? dash;
    $('score').textContent = thinking.score ?? dash;
    $('nodes').textContent = thinking.nodes ?? dash;
    $('speed').textContent = thinking.speed ?? dash;
    $('pv').textContent = thinking.note ?? thinking.line ?? dash;
  }

  fenError(text) {
    $('fen-error').hidden = !text;
    $('fen-error').textContent = text ?? '';
  }

  showPgn(text) {
    const box = $('pgn');
    box.value = text;
    box.hidden = false;
    $('pgn-label').hidden = false;
    box.focus();
    box.select();
  }

  setAnalysing(on) {
    this.buttons.analyse.setAttribute('aria-pressed', String(on));
    this.buttons.analyse.textContent = on ? 'Stop analysis' : 'Analyse';
  }

  enable(id, on) {
    this.buttons[id].disabled = !on;
  }

  // Resolves with 'q', 'r', 'b' or 'n', or null when the person cancels.
  askPromotion() {
    const dialog = $('promotion');
    dialog.hidden = false;
    dialog.querySelector('button').focus();
    return new Promise((resolve) => {
      const finish = (piece) => {
        dialog.hidden = true;
        dialog.removeEventListener('click', onClick);
        dialog.removeEventListener('keydown', onKey);
        resolve(piece || null);
      };
      const onClick = (event) => {
        const button = event.target.closest('button');
        if (button) finish(button.dataset.piece);
      };
      const onKey = (event) => {
        if (event.key === 'Escape') finish('');
      };
      dialog.addEventListener('click', onClick);
      dialog.addEventListener('keydown', onKey);
    });
  }
}

export const formatNumber = (n) => n.toLocaleString('en-US');
