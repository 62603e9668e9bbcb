// What the page keeps of itself between visits, on top of saved.js: the
// settings (checked as they come back), the game open (saved after every
// action), and the game to open at the start: a link's, else the one open
// before. Works on the page's state object; main.js calls it.
import { START_FEN } from './game.js';
import { readLink } from './link.js';
import { gameName } from './present.js';
import * as saved from './saved.js';
import { moveCount } from './tree.js';

// The settings kept, and what each may be.
const SETTINGS = {
  person: (v) => v === 'w' || v === 'b',
  colourChoice: (v) => ['w', 'b', 'random'].includes(v),
  orientation: (v) => v === 'w' || v === 'b',
  movetime: (v) => Number.isInteger(v) && v >= 50 && v <= 60000,
  showBar: (v) => typeof v === 'boolean',
  showArrow: (v) => typeof v === 'boolean',
  reviewTime: (v) => Number.isInteger(v) && v >= 50 && v <= 60000,
  lines: (v) => Number.isInteger(v) && v >= 1 && v <= 5,
};

// The settings kept before, those that are valid: { name: value }.
export function keptSettings() {
  const stored = saved.readSettings();
  return Object.fromEntries(Object.keys(SETTINGS).filter((key) => SETTINGS[key](stored[key])).map((key) => [key, stored[key]]));
}

// Saves the settings and the game open; a game with no move from the start
// is not listed (a new game would list one each time) but is the one to open
// again. Gives the list of saved games and the reason nothing was kept, if so.
export function keep(state) {
  const settings = saved.saveSettings(Object.fromEntries(Object.keys(SETTINGS).map((key) => [key, state[key]])));
  const empty = moveCount(state.tree) === 0 && state.tree.start === START_FEN;
  // An aborted game, or one resigned while it could still be aborted, is not kept.
  if (state.ended?.dropped && saved.listGames().games.some((g) => g.id === state.gameId)) saved.deleteGame(state.gameId);
  const stored = empty || state.ended?.dropped ? saved.openEmpty(state.gameId) : saved.saveGame(saved.gameRecord({
    id: state.gameId, name: state.name || gameName(state), named: Boolean(state.name), created: state.created,
    tree: state.tree, node: state.node, mode: state.mode, evals: state.evals, marks: state.review?.marks, tags: state.tags,
    result: state.result,
  }));
  return { games: saved.listGames().games, error: settings.error ?? stored.error ?? null };
}

// The game of a link in the address, taken out of it so that a reload does
// not add it again: { game: { tree, node, mode } } or { error }.
export function gameOfAddress() {
  const hash = location.hash;
  history.replaceState(null, '', location.pathname + location.search);
  const link = readLink(hash);
  if (link.error) return { error: link.error };
  return { game: { tree: link.tree, node: link.line[link.ply], mode: 'analysis' } };
}

// The game open at the last visit: { game } or { error }, or {} when there was none.
export function lastGame() {
  const id = saved.openGameId();
  if (!id) return {};
  const loaded = saved.loadGame(id);
  return loaded.game || !/no longer there/.test(loaded.error) ? loaded : {};
}
