// The game's own panel in the DOM: the level, the clocks and their choice,
// the page's settings (sounds, figurines, theme), the announcements of
// moves and results for screen readers, and on a phone the tabs that bring
// a panel under the board. Part of the view: it draws what presentPlay()
// worked out and turns what the person does into actions.
import { TIME_CONTROLS } from './clock.js';
import { LEVELS } from './levels.js';
import { Sounds } from './sounds.js';
import { $, setHidden, setText, setDisabled, setChecked, setValue } from './dom.js';

// The announcements kept in the live region: enough to read back the last moves.
const ANNOUNCEMENTS_KEPT = 6;

function fillSelect(select, options) {
  select.replaceChildren(...options.map(({ value, text }) => Object.assign(document.createElement('option'), { value, textContent: text })));
}

export class PlayView {
  constructor(actions) {
    this.sounds = new Sounds();
    this.drawn = {};
    this.news = null;  // the id of the news last announced
    fillSelect($('level'), LEVELS.map((l) => ({ value: String(l.level), text: `${l.level}: ${l.name}` })));
    fillSelect($('time-control'), TIME_CONTROLS.map((c) => ({ value: c.id, text: c.name ?? `${c.minutes} min + ${c.increment} s` })));

    $('level').addEventListener('change', () => actions.level(Number($('level').value)));
    const clockChosen = () => actions.timeControl($('time-control').value,
      { minutes: $('custom-minutes').value, increment: $('custom-increment').value });
    $('time-control').addEventListener('change', clockChosen);
    $('custom-minutes').addEventListener('change', clockChosen);
    $('custom-increment').addEventListener('change', clockChosen);
    $('sound').addEventListener('change', () => actions.option('sound', $('sound').checked));
    $('figurines').addEventListener('change', () => actions.option('figurines', $('figurines').checked));
    $('theme').addEventListener('change', () => actions.option('theme', $('theme').value));
    $('show-engine').addEventListener('change', () => actions.option('showEngine', $('show-engine').checked));
    this.size = new BoardSize((size) => actions.option('boardSize', size));
    document.querySelector('.panel-tabs').addEventListener('click', (event) => {
      const tab = event.target.closest('[data-panel]');
      if (tab) actions.option('panel', tab.dataset.panel);
    });
    // Touch screens are told of taps, keyboards of keys.
    const touch = matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
    document.documentElement.classList.toggle('touch', touch);
    document.documentElement.classList.toggle('keys', !matchMedia('(pointer: coarse)').matches);
  }

  // The custom clock's fields, which the browser may hold from before a reload.
  choices() {
    return { custom: { minutes: $('custom-minutes').value, increment: $('custom-increment').value } };
  }

  render(model, options, panel) {
    this.renderPlayers(model.players);
    this.renderConfirm(model.confirming);
    for (const id of ['rematch', 'analyse-game']) setHidden($(id), !model.after);
    // A new game starts a new log: the last game's moves are not read back in it.
    if (this.drawn.gameId !== undefined && model.gameId !== this.drawn.gameId) $('announcer').replaceChildren();
    this.drawn.gameId = model.gameId;
    setChecked($('show-engine'), options.showEngine);
    this.size.render(options.boardSize);
    setValue($('level'), model.level);
    setValue($('time-control'), model.timeControl);
    setHidden($('custom-clock'), !model.custom);
    for (const [id, on] of Object.entries(model.enabled)) setDisabled($(id), !on);
    this.renderClocks(model.clocks);

    setChecked($('sound'), options.sound);
    setChecked($('figurines'), options.figurines);
    setValue($('theme'), options.theme);
    // Set only when they change: the theme's colours hang on the root's attribute.
    const root = document.documentElement;
    if (options.theme === 'system') delete root.dataset.theme;
    else if (root.dataset.theme !== options.theme) root.dataset.theme = options.theme;

    if (panel !== this.drawn.panel) {
      this.drawn.panel = panel;
      document.querySelector('.side').dataset.panel = panel;
      for (const tab of document.querySelectorAll('.panel-tabs [data-panel]')) tab.setAttribute('aria-selected', String(tab.dataset.panel === panel));
    }
  }

  renderPlayers(players) {
    const key = JSON.stringify(players);
    if (key === this.drawn.players) return;
    this.drawn.players = key;
    for (const [id, player] of [['player-top', players[0]], ['player-bottom', players[1]]]) {
      const line = $(id);
      line.dataset.side = player.side;
      setText(line.querySelector('.player-name'), player.name);
      const material = line.querySelector('.material');
      setText(material, player.points > 0 ? `${player.pieces} +${player.points}` : player.pieces);
      material.setAttribute('aria-label', player.points > 0 ? `${player.points} up in material` : '');
    }
  }

  // Resign and abort, asked first under the board.
  renderConfirm(confirming) {
    if (confirming === (this.drawn.confirming ?? null)) return;
    this.drawn.confirming = confirming;
    const box = $('confirm');
    setHidden(box, !confirming);
    if (!confirming) return;
    setText($('confirm-text'), confirming === 'resign' ? 'Resign this game?' : 'Abort this game (no result, not kept)?');
    setText($('confirm-yes'), confirming === 'resign' ? 'Yes, resign' : 'Yes, abort');
    $('confirm-no').focus();
  }

  renderClocks(clocks) {
    const box = $('clocks');
    setHidden(box, !clocks);
    if (!clocks) return;
    const key = JSON.stringify(clocks);
    if (key === this.drawn.clocks) return;
    this.drawn.clocks = key;
    box.replaceChildren(...clocks.map((clock) => {
      const element = document.createElement('div');
      element.className = 'clock' + (clock.running ? ' running' : '') + (clock.low ? ' low' : '');
      element.dataset.side = clock.side;
      // Read on request, not at every tenth: the live region says what matters.
      element.setAttribute('role', 'timer');
      element.setAttribute('aria-label', `${clock.name}: ${clock.text}${clock.running ? ', running' : ''}`);
      element.append(Object.assign(document.createElement('span'), { className: 'clock-name', textContent: clock.name }),
        Object.assign(document.createElement('span'), { className: 'clock-time', textContent: clock.text }));
      return element;
    }));
  }

  // A move or an end of the game, said once in the live region and sounded.
  announce(news, soundOn) {
    if (!news || news.id === this.news) return;
    this.news = news.id;
    const log = $('announcer');
    log.append(Object.assign(document.createElement('p'), { textContent: news.text }));
    while (log.children.length > ANNOUNCEMENTS_KEPT) log.firstElementChild.remove();
    if (soundOn && news.sound) {
      this.sounds.play(news.sound);
      // For anyone reading the page's DOM, the tests among them.
      document.body.dataset.sounds = `${document.body.dataset.sounds ?? ''} ${news.sound}`.trim();
    }
  }
}

// The board's size: a handle at its corner drags it bigger or smaller, a
// double click gives it back its size for the screen; the size is kept
// (as the page's settings are) and the page's layout caps it to the screen.
const MIN_BOARD = 240;
class BoardSize {
  constructor(keep) {
    const handle = $('board-resize');
    this.drawn = undefined;
    handle.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      handle.setPointerCapture(event.pointerId);
      const board = $('board').getBoundingClientRect();
      const [x, y] = [event.clientX, event.clientY];
      const move = (e) => this.set(Math.max(MIN_BOARD, Math.round(board.width + Math.max(e.clientX - x, e.clientY - y))));
      const done = (e) => {
        handle.removeEventListener('pointermove', move);
        handle.removeEventListener('pointerup', done);
        move(e);
        keep(Math.round($('board').getBoundingClientRect().width));
      };
      handle.addEventListener('pointermove', move);
      handle.addEventListener('pointerup', done);
    });
    handle.addEventListener('dblclick', () => keep(null));
  }

  set(size) {
    if (size) document.documentElement.style.setProperty('--board-chosen', `${size}px`);
    else document.documentElement.style.removeProperty('--board-chosen');
  }

  render(size) {
    if (size === this.drawn) return;
    this.drawn = size;
    this.set(Number.isFinite(size) ? size : null);
  }
}
