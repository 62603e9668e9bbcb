// The only part of the page that touches the DOM. It draws what present()
// worked out (render) and turns what the person does into calls of the
// page's actions: one delegated listener per group of controls.
import { Chessground } from 'chessground';
import { AnalysisView } from './view-analysis.js';
import { BookView } from './view-book.js';
import { BoardKeys } from './view-board.js';
import { EditorView } from './view-editor.js';
import { LessonView } from './view-lesson.js';
import { EditView } from './view-edit.js';
import { GameListView } from './view-games.js';
import { PlayView } from './view-play.js';
import { StudyView } from './view-study.js';
import { $, setHidden, setText, setDisabled, setValue } from './dom.js';

const COLOUR = { w: 'white', b: 'black' };
// How long the board takes to draw a move; the person's clock waits for it.
export const MOVE_ANIMATION_MS = 150;

export class View {
  // actions: { move(from, to), promote(piece), command(name: a button's data-action), pick(node id), step(delta),
  // variation(delta), typedMove(text) -> Promise<boolean>, setUp(fen), colour('w'|'b'), movetime(ms), bookMove(uci),
  // importPgn(text), option(name, value), playLine(ucis), openSaved(id), startRename(id), rename(id, text), deleteSaved(id),
  // level(n), timeControl(id, custom), edit(change), editorDone(how), learn(side), lesson(name) }
  constructor(actions) {
    this.boardElement = $('board');
    this.board = Chessground(this.boardElement, {
      coordinates: true,
      movable: {
        free: false,
        showDests: true,
        // Chessground tells of the move in a timer, which the browser runs only
        // after it has drawn the next frame: the move is taken earlier
        // (takeBoardMove), and this late call then passes.
        events: { after: (from, to) => {
          if (this.earlyMoves > 0) this.earlyMoves -= 1;
          else this.takeBoardMove([from, to]);
        } },
      },
      // One premove while the engine thinks; a click elsewhere on the board cancels it.
      premovable: { enabled: true, showDests: true },
      draggable: { showGhost: true },
      highlight: { lastMove: true, check: true },
      animation: { duration: MOVE_ANIMATION_MS },
      // A piece picked up by a click is told on the keyboard's board too (the board calls this after the change).
      events: { select: () => this.keys.markSelection() },
      // The person's arrows and circles (right button; Shift red, Alt blue,
      // both yellow) belong to the move shown: kept with it, not wiped by a
      // click that picks up a piece. The engine's arrow has a colour of its own.
      drawable: {
        eraseOnClick: false,
        brushes: { engine: { key: 'e', color: '#7b3fb5', opacity: 0.6, lineWidth: 13 } },
        onChange: (shapes) => actions.shapes(shapes.map(({ orig, dest, brush }) => (dest ? { orig, dest, brush } : { orig, brush }))),
      },
    });
    this.drawn = {};  // what was drawn last, to leave alone what did not change
    this.actions = actions;
    this.boardTurn = null;  // the side to move the page last gave the board
    this.earlyMoves = 0;    // moves taken before the board's own call of them
    // Straight after chessground's own handlers of a press, a release or a
    // touch (its listeners on the board and the document come first), the
    // move the person made on the board is taken, in the same frame.
    for (const type of ['mousedown', 'mouseup', 'touchstart', 'touchend']) {
      document.addEventListener(type, () => this.boardMoveNow(), { passive: true });
    }
    this.touch = matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
    this.analysis = new AnalysisView(this.board, actions);
    this.book = new BookView(actions, $('moves').closest('section'));
    this.keys = new BoardKeys(this.board, () => this.boardMoveNow());
    this.play = new PlayView(actions);
    // The help is a modal dialog: Escape closes it through the page's state.
    $('help').addEventListener('cancel', (event) => {
      event.preventDefault();
      actions.command('help');
    });
    this.study = new StudyView(actions);
    this.editor = new EditorView(actions);
    this.lesson = new LessonView(actions);
    this.edit = new EditView(actions);
    this.games = new GameListView(actions);

    // Every button of the page that is not in a list names its action.
    document.body.addEventListener('click', (event) => {
      const button = event.target.closest('button[data-action]');
      if (!button || button.disabled) return;
      if (button.dataset.action === 'setup') actions.setUp($('fen').value);
      else actions.command(button.dataset.action);
    });
    $('moves').addEventListener('click', (event) => {
      const button = event.target.closest('button[data-node]');
      if (button) actions.pick(Number(button.dataset.node));
    });
    $('promotion').addEventListener('click', (event) => {
      const button = event.target.closest('button[data-piece]');
      if (button) actions.promote(button.dataset.piece || null);
    });
    $('promotion').addEventListener('keydown', (event) => {
      if (event.key === 'Escape') actions.promote(null);
    });
    $('move-form').addEventListener('submit', (event) => {
      event.preventDefault();
      const box = $('move-text');
      actions.typedMove(box.value.trim()).then((played) => {
        if (played) box.value = '';
      });
    });
    $('fen').addEventListener('keydown', (event) => {
      if (event.key === 'Enter') actions.setUp($('fen').value);
    });
    $('colour').addEventListener('change', () => actions.colour($('colour').value));
    $('movetime').addEventListener('change', () => actions.movetime(Number($('movetime').value)));
  }

  // A move the board has made since the page last set it (its side to move
  // has changed and its last move is the person's), taken at once.
  boardMoveNow() {
    const { turnColor, lastMove } = this.board.state;
    if (this.boardTurn === null || turnColor === this.boardTurn || lastMove?.length !== 2) return;
    this.earlyMoves += 1;
    this.takeBoardMove(lastMove);
  }

  takeBoardMove([from, to]) {
    this.boardTurn = this.board.state.turnColor;
    // The board has moved the piece itself: whatever the page decides, draw it again.
    this.drawn.board = null;
    this.actions.move(from, to);
  }

  // The choices a browser may have kept in the form from before a reload.
  choices() {
    return {
      ...this.play.choices(),
      colour: $('colour').value,
      movetime: Number($('movetime').value),
      showBar: $('show-bar').checked,
      showArrow: $('show-arrow').checked,
      reviewTime: Number($('review-time').value),
    };
  }

  render(model) {
    const body = document.body;
    // For anyone reading the page's DOM, the tests among them.
    body.dataset.engine = model.engine;
    body.dataset.mode = model.analysing ? 'analysis' : 'play';
    setText($('status'), model.status);
    setHidden($('status'), !model.status);
    setHidden($('result'), !model.result);
    setText($('result'), model.result ?? '');
    setHidden($('description'), !model.description);
    setText($('description'), model.description ?? '');
    body.dataset.over = String(model.over);

    this.renderBoard(model.board, !model.analysing);
    this.renderShapes(model.shapes);
    this.keys.render(model.board.squares, model.board.orientation);
    this.play.render(model.play, model.options, model.panel);
    this.play.announce(model.news, model.options.sound);
    this.analysis.render(model.analysis);
    if (model.moves !== this.drawn.moves) {
      this.drawn.moves = model.moves;
      this.renderMoves(model.moves);
      this.drawn.current = undefined;
    }
    if (model.current !== this.drawn.current) {
      this.drawn.current = model.current;
      this.markCurrent(model.current);
    }
    this.book.render(model.book);
    this.study.render(model);
    this.editor.render(model.editor, model.board.orientation);
    this.lesson.render(model.figures, model.lesson);
    this.edit.render(model.edit);
    this.games.render(model.gameList);
    for (const [field, text] of Object.entries(model.thinking)) setText($(field === 'line' ? 'pv' : field), text);
    setHidden($('engine-note'), !model.engineNote);
    setText($('engine-note'), model.engineNote?.text ?? '');
    setHidden($('engine-details'), !model.engineNote?.details);
    setText($('engine-details-text'), model.engineNote?.details ?? '');

    const analyse = $('analyse');
    analyse.setAttribute('aria-pressed', String(model.analysing));
    setText(analyse, model.analysing ? 'Stop analysis' : 'Analyse');
    for (const [id, on] of Object.entries(model.enabled)) setDisabled($(id), !on);
    setValue($('colour'), model.colour);
    setValue($('movetime'), model.movetime);

    setHidden($('fen-error'), !model.fenError);
    setText($('fen-error'), model.fenError ?? '');
    // The box, once open, follows the game; a copy selects it again.
    if (model.pgn !== this.drawn.pgn) {
      this.drawn.pgn = model.pgn;
      const box = $('pgn');
      box.value = model.pgn ?? '';
      box.hidden = $('pgn-label').hidden = model.pgn === null;
    }
    if (model.pgnCopied !== this.drawn.pgnCopied) {
      this.drawn.pgnCopied = model.pgnCopied;
      if (model.pgn !== null) {
        $('pgn').focus();
        $('pgn').select();
      }
    }

    const dialog = $('promotion');
    if (dialog.hidden === model.promotion) {
      setHidden(dialog, !model.promotion);
      if (model.promotion) dialog.querySelector('button').focus();
    }
  }

  renderBoard(board, playing) {
    const key = JSON.stringify({ ...board, dests: [...board.dests] });
    if (key === this.drawn.board) return;
    this.drawn.board = key;
    this.analysis.boardChanged();
    // A new position on the board takes its drawn shapes away (renderShapes puts the node's back).
    this.drawn.shapes = null;
    this.board.set({
      fen: board.fen,
      orientation: COLOUR[board.orientation],
      turnColor: COLOUR[board.turn],
      check: board.check ? COLOUR[board.turn] : false,
      lastMove: board.lastMove,
      movable: { color: COLOUR[board.movable ?? board.premove] ?? undefined, dests: board.dests },
    });
    this.boardTurn = this.board.state.turnColor;
    // The premove set while the engine thought is played once the board takes the person's move, else it goes.
    if (playing && board.movable) {
      this.board.playPremove();
      this.boardMoveNow();
    } else if (!board.premove) this.board.cancelPremove();
    this.boardElement.dataset.fen = board.fen;
    this.boardElement.dataset.ply = String(board.ply);
    this.boardElement.dataset.start = board.start;
    this.keys.markSelection();
    if (document.activeElement !== $('fen')) $('fen').value = board.fen;
  }

  // The person's shapes of the move shown (present().shapes).
  renderShapes(shapes) {
    const key = JSON.stringify(shapes);
    if (key === this.drawn.shapes) return;
    this.drawn.shapes = key;
    // A copy: the board adds the shapes drawn next to the array it has.
    this.board.setShapes(shapes.map((shape) => ({ ...shape })));
    this.boardElement.dataset.shapes = shapes.map((s) => `${s.brush[0]}${s.orig}${s.dest ?? ''}`).join(' ');
  }

  // The move list (present-moves.js): rows of the main line, and after a
  // move its comments and variations. Every move is a button naming its node.
  // Only the entries that changed are made anew (a move at the end changes
  // one or two), whatever the length of the game; an item kept from the
  // list before (present-moves.js keeps unchanged rows) is known at once.
  renderMoves(items) {
    const list = $('moves');
    const unused = new Map();
    for (const { key, entry } of this.drawnItems ?? []) {
      if (!unused.has(key)) unused.set(key, []);
      unused.get(key).push(entry);
    }
    this.drawnItems = items.map((item) => {
      let key = itemKeys.get(item);
      if (key === undefined) {
        key = JSON.stringify(item);
        itemKeys.set(item, key);
      }
      return { key, entry: unused.get(key)?.shift() ?? moveEntry(item) };
    });
    let at = list.firstChild;
    for (const { entry } of this.drawnItems) {
      if (entry === at) at = at.nextSibling;
      else list.insertBefore(entry, at);
    }
    while (at) {
      const next = at.nextSibling;
      at.remove();
      at = next;
    }
  }

  // The move shown, marked in the list: a step touches the move left and
  // the move reached, not the list.
  markCurrent(id) {
    const list = $('moves');
    for (const button of list.querySelectorAll('.current')) {
      button.classList.remove('current');
      button.removeAttribute('aria-current');
    }
    const shown = list.querySelector(`button[data-node="${id}"]`);
    if (!shown) return;
    shown.classList.add('current');
    shown.setAttribute('aria-current', 'step');
    // In sight inside the list, without scrolling the page to the list:
    // measured once the page's other changes of this frame are in.
    requestAnimationFrame(() => {
      if (!shown.isConnected) return;
      const move = shown.getBoundingClientRect();
      const box = list.getBoundingClientRect();
      if (move.top < box.top) list.scrollTop += move.top - box.top;
      else if (move.bottom > box.bottom) list.scrollTop += move.bottom - box.bottom;
    });
  }

  // Resolves when the text is on the clipboard; rejects when the browser refuses.
  copy(text) {
    return navigator.clipboard.writeText(text);
  }
}

// The key of each item of the move list drawn, by the item.
const itemKeys = new WeakMap();

// One entry of the move list: a row of the main line, a comment or variations.
function moveEntry(item) {
  const entry = document.createElement('li');
  if (item.kind === 'row') {
    entry.value = item.number;
    if (item.ellipsis) entry.append(Object.assign(document.createElement('span'), { className: 'ellipsis', textContent: '\u2026 ' }));
    for (const move of item.moves) entry.append(mainMove(move));
  } else if (item.kind === 'comment') {
    entry.className = 'aside comment';
    entry.textContent = item.text;
  } else {
    entry.className = 'aside variations';
    for (const tokens of item.lines) entry.append(variationLine(tokens));
  }
  return entry;
}

function span(className, textContent) {
  return Object.assign(document.createElement('span'), { className, textContent });
}

// A move of the main line: its text first (the tests read it so), then its marks.
function mainMove(move) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'move' + (move.current ? ' current' : '');
  button.dataset.node = String(move.id);
  button.dataset.ply = String(move.ply);
  button.textContent = move.san;
  let label = move.san;
  if (move.nags) {
    button.append(span('nag', move.nags));
    label += ` ${move.nags}`;
  }
  if (move.mark) {
    const mark = span(`mark ${move.mark.kind}`, move.mark.mark);
    mark.title = move.mark.kind;
    button.append(mark);
    label += `, ${move.mark.kind}`;
  }
  if (move.book) {
    const mark = span('book', 'book');
    mark.title = "from the engine's opening book";
    button.append(mark);
    label += ', book move';
  }
  if (label !== move.san) button.setAttribute('aria-label', label);
  if (move.current) button.setAttribute('aria-current', 'step');
  return button;
}

// One variation, inline, its own variations in brackets; a space between
// two parts, none inside the brackets.
function variationLine(tokens) {
  const line = document.createElement('div');
  line.className = 'variation';
  let into = line;
  const open = [];
  const add = (part) => {
    if (into.childNodes.length > 0 && into.lastChild.textContent !== '(') into.append(' ');
    into.append(part);
  };
  for (const token of tokens) {
    if (token.kind === 'open') {
      const nested = span('nested', '(');
      add(nested);
      open.push(into);
      into = nested;
    } else if (token.kind === 'close') {
      into.append(')');
      into = open.pop();
    } else if (token.kind === 'comment') {
      add(span('comment', token.text));
    } else {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'var-move' + (token.current ? ' current' : '');
      button.dataset.node = String(token.id);
      button.textContent = token.text;
      if (token.nags) button.append(span('nag', token.nags));
      if (token.current) button.setAttribute('aria-current', 'step');
      add(button);
    }
  }
  return line;
}
