// The study tools in the DOM, made here so that the page's HTML stays as it
// is: the game's tags and the opening above the move list, the list's tools
// (promote, make main line, delete, undo), the several lines of analysis,
// the link to the game, the saved games, and a notice that stays until
// closed. Part of the view: it draws what present() worked out and turns
// what the person does into actions. Everything a game or a link brought is
// put in as text, never as markup.

import { $, inField, element, button, setHidden, setText, setDisabled, setValue } from './dom.js';

export class StudyView {
  constructor(actions) {
    this.drawn = {};
    const moves = $('moves');
    const movesSection = moves.closest('section');

    this.info = element('div', { id: 'game-info', className: 'game-info', hidden: true });
    this.opening = element('p', { id: 'opening', className: 'opening', hidden: true });
    moves.before(this.info, this.opening);

    const tools = element('div', { id: 'tree-tools', className: 'buttons tree-tools' },
      button('Promote variation', { id: 'promote', title: 'Move this variation one place up' }),
      button('Make main line', { id: 'make-main' }),
      button('Delete from here', { id: 'delete-move', title: 'Delete this move and the moves after it' }),
      button('Undo', { id: 'undo-edit', title: 'Undo the last change to the moves, comments, marks or shapes (Ctrl+Z)' }),
      button('Redo', { id: 'redo-edit', title: 'Redo the change undone last (Ctrl+Y)' }));
    for (const b of tools.querySelectorAll('button')) b.dataset.action = b.id;
    moves.after(tools);

    // The notice, under the status line.
    this.notice = element('p', { id: 'notice', className: 'notice', role: 'alert', hidden: true },
      element('span', { id: 'notice-text' }), ' ', button('Close', { id: 'notice-close' }));
    this.notice.querySelector('button').dataset.action = 'close-notice';
    $('status').after(this.notice);

    // Several lines: the choice among the analysis switches, the lines under the engine's report.
    const select = element('select', { id: 'lines-count' });
    for (let n = 1; n <= 5; n++) select.append(element('option', { value: String(n), textContent: n === 1 ? '1 line' : `${n} lines` }));
    const fields = $('show-bar').closest('.fields');
    fields.append(element('label', {}, 'Engine lines', select));
    select.addEventListener('change', () => actions.option('lines', Number(select.value)));
    this.linesList = element('ol', { id: 'lines', className: 'lines', hidden: true });
    $('pv').closest('p').after(this.linesList);
    this.linesList.addEventListener('click', (event) => {
      const move = event.target.closest('button[data-ucis]');
      if (move) actions.playLine(move.dataset.ucis.split(' '));
    });

    // The link, beside Copy PGN.
    const copyPgn = $('copy-pgn');
    const linkButton = button('Copy link', { id: 'copy-link' });
    linkButton.dataset.action = 'copy-link';
    copyPgn.after(linkButton);
    this.linkLabel = element('label', { htmlFor: 'link', textContent: 'Link to this game at this move', hidden: true });
    this.link = element('input', { id: 'link', type: 'text', readOnly: true, hidden: true, spellcheck: false });
    copyPgn.closest('.buttons').after(this.linkLabel, this.link);

    // The saved games, a panel of their own after the PGN's.
    this.savedPanel = element('section', { id: 'saved-games', className: 'saved-games' },
      element('h2', { id: 'saved-heading', textContent: 'Saved games' }),
      element('p', { className: 'saved-note', textContent: 'Games are kept in this browser as you play and study; open one to go on with it.' }));
    this.savedPanel.setAttribute('aria-labelledby', 'saved-heading');
    this.savedList = element('ul', { id: 'saved-list', className: 'saved-list' });
    // The game deleted last, until it is brought back or another goes.
    this.deleted = element('p', { id: 'saved-deleted', className: 'saved-deleted', hidden: true },
      element('span', { id: 'saved-deleted-text' }), ' ', button('Undo', { id: 'saved-restore' }));
    this.deleted.querySelector('button').addEventListener('click', () => actions.restoreSaved());
    this.savedPanel.append(this.deleted, this.savedList);
    $('pgn-import').closest('section').after(this.savedPanel);
    this.savedList.addEventListener('click', (event) => {
      const target = event.target.closest('button[data-id]');
      if (!target) return;
      const { id, saved } = target.dataset;
      if (saved === 'open') actions.openSaved(id);
      if (saved === 'rename') actions.startRename(id);
      if (saved === 'delete') actions.deleteSaved(id);
    });
    this.savedList.addEventListener('keydown', (event) => {
      const field = event.target.closest('input[data-id]');
      if (!field) return;
      if (event.key === 'Enter') actions.rename(field.dataset.id, field.value);
      if (event.key === 'Escape') actions.rename(field.dataset.id, '');
    });
    this.savedList.addEventListener('focusout', (event) => {
      const field = event.target.closest?.('input[data-id]');
      if (field && field.isConnected) actions.rename(field.dataset.id, field.value);
    });

    // Up and down choose among the variations of the move shown.
    document.addEventListener('keydown', (event) => {
      if (event.ctrlKey || event.metaKey || event.altKey || inField(event.target)) return;
      if (document.body.dataset.mode !== 'analysis') return;
      const delta = { ArrowUp: -1, ArrowDown: 1 }[event.key];
      if (!delta) return;
      event.preventDefault();
      actions.variation(delta);
    });
  }

  render(model) {
    this.renderInfo(model.gameInfo, model.opening);
    for (const [name, on] of Object.entries(model.tools)) {
      const id = { delete: 'delete-move', undo: 'undo-edit', redo: 'redo-edit' }[name] ?? name;
      if ($(id)) setDisabled($(id), !on);
    }
    setHidden($('tree-tools'), !model.analysing);
    setHidden(this.notice, !model.notice);
    setText($('notice-text'), model.notice ?? '');
    setValue($('lines-count'), model.linesCount);
    this.renderLines(model.lines);
    if (model.link !== this.drawn.link) {
      this.drawn.link = model.link;
      this.link.value = model.link ?? '';
      this.link.hidden = this.linkLabel.hidden = !model.link;
      if (model.link) this.link.select();
    }
    this.renderSaved(model.saved);
  }

  renderInfo(info, opening) {
    const key = JSON.stringify([info, opening]);
    if (key === this.drawn.info) return;
    this.drawn.info = key;
    setHidden(this.info, !info);
    if (info) {
      const players = element('p', { className: 'players' },
        element('span', { className: 'white', textContent: info.white }), ' \u2013 ', element('span', { className: 'black', textContent: info.black }));
      if (info.result) players.append(' ', element('strong', { className: 'result-tag', textContent: info.result }));
      const about = [info.event, info.date].filter(Boolean).join(' \u00b7 ');
      this.info.replaceChildren(players, ...(about ? [element('p', { className: 'event', textContent: about })] : []));
    }
    setHidden(this.opening, !opening);
    this.opening.replaceChildren(...(opening
      ? [element('span', { className: 'eco', textContent: opening.code }), ' ', element('span', { className: 'opening-name', textContent: opening.name })]
      : []));
    this.opening.dataset.name = opening ? opening.name : '';
  }

  renderLines(lines) {
    const key = JSON.stringify(lines);
    if (key === this.drawn.lines) return;
    this.drawn.lines = key;
    setHidden(this.linesList, lines.length === 0);
    this.linesList.dataset.count = String(lines.length);
    this.linesList.replaceChildren(...lines.map((line) => {
      const item = element('li', { className: 'line' },
        element('span', { className: 'line-score', textContent: line.score }),
        element('span', { className: 'line-depth', textContent: `d${line.depth}` }));
      item.dataset.score = line.score;
      item.dataset.depth = String(line.depth);
      const moves = element('span', { className: 'line-moves' });
      for (const move of line.moves) {
        const played = button(move.text, { className: 'line-move' });
        played.dataset.ucis = move.ucis.join(' ');
        moves.append(played, ' ');
      }
      item.append(moves);
      return item;
    }));
  }

  renderSaved({ games, open, renaming, deleted }) {
    const key = JSON.stringify([games, open, renaming, deleted]);
    if (key === this.drawn.saved) return;
    this.drawn.saved = key;
    setHidden(this.savedPanel, games.length === 0 && deleted === null);
    setHidden(this.deleted, deleted === null);
    setText($('saved-deleted-text'), deleted === null ? '' : `\u201c${deleted}\u201d deleted.`);
    this.savedList.replaceChildren(...games.map((game) => {
      const item = element('li', { className: game.id === open ? 'saved open' : 'saved' });
      item.dataset.id = game.id;
      const when = new Date(game.updated).toLocaleString('en-GB', { dateStyle: 'medium', timeStyle: 'short' });
      const about = element('span', { className: 'saved-about', textContent: `${game.moves} ${game.moves === 1 ? 'move' : 'moves'} \u00b7 ${when}` });
      if (game.id === renaming) {
        const field = element('input', { type: 'text', value: game.name, maxLength: 100, className: 'saved-name-field' });
        field.dataset.id = game.id;
        field.setAttribute('aria-label', 'New name (Enter keeps it)');
        item.append(element('div', { className: 'saved-text' }, field, about));
        queueMicrotask(() => {
          field.focus();
          field.select();
        });
      } else {
        const name = button(game.name, { className: 'saved-name' });
        Object.assign(name.dataset, { id: game.id, saved: 'open' });
        if (game.id === open) name.setAttribute('aria-current', 'true');
        item.append(element('div', { className: 'saved-text' }, name, about));
      }
      const rename = button('Rename', { className: 'saved-rename' });
      Object.assign(rename.dataset, { id: game.id, saved: 'rename' });
      const remove = button('Delete', { className: 'saved-delete' });
      Object.assign(remove.dataset, { id: game.id, saved: 'delete' });
      item.append(rename, remove);
      return item;
    }));
  }
}
