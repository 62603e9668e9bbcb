// The games of a file of several, as a list to choose from (a panel of its
// own after the import box, made here so that the page's HTML stays as it
// is): each game's players, result, event and opening, a button to open it
// and one to save it into the saved games. Part of the view: it draws what
// presentGameList() worked out; the games' tags are put in as text.

import { $, element, button, setHidden, setText } from './dom.js';

export class GameListView {
  constructor(actions) {
    this.drawn = null;
    this.note = element('p', { id: 'game-list-note', className: 'game-list-note' });
    this.body = element('tbody');
    const head = element('tr', {}, ...['', 'White', 'Black', 'Result', 'Event', 'Opening', ''].map((text) => element('th', { scope: 'col', textContent: text })));
    this.panel = element('section', { id: 'game-list', className: 'game-list', hidden: true },
      element('h2', { id: 'game-list-heading', textContent: 'Games in the file' }),
      this.note,
      element('div', { className: 'buttons' }, button('Save all', { id: 'save-all-listed' }), button('Close the list', { id: 'close-list' })),
      element('div', { className: 'game-list-scroll' }, element('table', { id: 'game-list-table', className: 'game-list-table' }, element('thead', {}, head), this.body)));
    this.panel.setAttribute('aria-labelledby', 'game-list-heading');
    $('pgn-import').closest('section').after(this.panel);
    this.panel.addEventListener('click', (event) => {
      const target = event.target.closest('button');
      if (!target || target.disabled) return;
      if (target.id === 'save-all-listed') actions.saveListed(null);
      else if (target.id === 'close-list') actions.closeList();
      else if (target.dataset.open) actions.openListed(Number(target.dataset.open));
      else if (target.dataset.save) actions.saveListed(Number(target.dataset.save));
    });
  }

  render(games) {
    const key = JSON.stringify(games);
    if (key === this.drawn) return;
    this.drawn = key;
    setHidden(this.panel, !games);
    if (!games) return;
    const saved = games.filter((g) => g.saved).length;
    setText(this.note, `${games.length} games${saved ? `, ${saved} of them in the saved games` : ''}.`);
    $('save-all-listed').disabled = saved === games.length;
    this.body.replaceChildren(...games.map((game) => {
      const open = button('Open', { className: 'listed-open' });
      open.dataset.open = String(game.index);
      open.setAttribute('aria-label', `Open game ${game.index + 1}: ${game.white} \u2013 ${game.black}`);
      const save = button(game.saved ? 'Saved' : 'Save', { className: 'listed-save', disabled: game.saved });
      save.dataset.save = String(game.index);
      const row = element('tr', { className: game.open ? 'open' : '' },
        element('td', { className: 'listed-number', textContent: String(game.index + 1) }),
        element('td', { textContent: game.white }),
        element('td', { textContent: game.black }),
        element('td', { className: 'listed-result', textContent: game.result }),
        element('td', { textContent: [game.event, game.date].filter(Boolean).join(' \u00b7 ') }),
        element('td', { className: 'listed-opening', textContent: game.opening }),
        element('td', { className: 'listed-actions' }, open, save));
      if (game.open) row.setAttribute('aria-current', 'true');
      return row;
    }));
  }
}
