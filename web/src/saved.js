// The games and settings the page keeps in the browser (localStorage): the
// list of saved games, each game under its own key, the game open, and the
// settings. A record is checked as it is read (every move played again), so
// that a damaged one is refused with a sentence rather than breaking the
// page. Storage that is full or refused (some private windows) is reported
// by the functions' results; the page goes on without it.
import { checkFen } from './game.js';
import { MAX_MOVES } from './pgn.js';
import { ROOT, moveFrom, newTree } from './tree.js';

const PREFIX = 'tarnwick.';
const INDEX = `${PREFIX}games`;
const OPEN = `${PREFIX}open`;
const SETTINGS = `${PREFIX}settings`;
const gameKey = (id) => `${PREFIX}game.${id}`;

// The browser's storage, or the reason there is none.
function storage() {
  try {
    const store = globalThis.localStorage;
    if (!store) return { error: 'this browser gives the page no storage' };
    return { store };
  } catch (error) {
    return { error: `the browser refuses the page its storage (${error.name})` };
  }
}

function describe(error) {
  if (error?.name === 'QuotaExceededError' || /quota/i.test(error?.message ?? '')) return 'the browser\'s storage for this page is full';
  return `the browser refused to store it (${error?.name ?? error})`;
}

function read(key) {
  const { store, error } = storage();
  if (error) return { error };
  try {
    const text = store.getItem(key);
    return { value: text === null ? null : JSON.parse(text) };
  } catch (thrown) {
    return { error: thrown instanceof SyntaxError ? 'the record is not JSON' : describe(thrown) };
  }
}

function write(key, value) {
  const { store, error } = storage();
  if (error) return { error };
  try {
    store.setItem(key, JSON.stringify(value));
    return {};
  } catch (thrown) {
    return { error: describe(thrown) };
  }
}

function remove(key) {
  const { store, error } = storage();
  if (error) return { error };
  try {
    store.removeItem(key);
    return {};
  } catch (thrown) {
    return { error: describe(thrown) };
  }
}

// The saved games, newest first: [{ id, name, updated (ms), moves }].
export function listGames() {
  const { value, error } = read(INDEX);
  if (error) return { games: [], error };
  const games = Array.isArray(value) ? value.filter((g) => g && typeof g.id === 'string' && typeof g.name === 'string') : [];
  return { games: games.sort((a, b) => b.updated - a.updated) };
}

export const openGameId = () => read(OPEN).value ?? null;

export const readSettings = () => {
  const { value } = read(SETTINGS);
  return value && typeof value === 'object' ? value : {};
};

export const saveSettings = (settings) => write(SETTINGS, settings);

// The game open has nothing to keep yet (no move from the start): only that it is the one open.
export const openEmpty = (id) => write(OPEN, id);

export const newGameId = () => `${Date.now().toString(36)}${Math.random().toString(36).slice(2, 6)}`;

// A game as a record: the tree's moves (parent, UCI, who made it, book,
// comments, NAGs, comments before), the node shown, the engine's scores and
// the review's marks by node, the tags.
export function gameRecord({ id, name, named, created, tree, node, mode, evals, marks, tags, result }) {
  const nodes = [];
  const ids = new Map([[ROOT, 0]]);
  // Only the nodes still in the tree, in an order where parents come first.
  const walk = [ROOT];
  while (walk.length) {
    const at = tree.nodes[walk.shift()];
    if (at.id !== ROOT) {
      ids.set(at.id, nodes.length + 1);
      const n = at;
      nodes.push([ids.get(n.parent), n.uci, n.by, n.book ? 1 : 0, n.comments, n.nags, n.pre]);
    }
    walk.push(...at.children);
  }
  const byNew = (table) => Object.fromEntries(Object.entries(table ?? {}).filter(([key]) => ids.has(Number(key)))
    .map(([key, value]) => [ids.get(Number(key)), value]));
  return {
    version: 1, id, name, named: Boolean(named), created, updated: Date.now(), start: tree.start,
    rootComments: tree.nodes[ROOT].comments, nodes, node: ids.get(node) ?? 0, mode, evals: byNew(evals), marks: byNew(marks), tags, result: result ?? null,
  };
}

const isTextList = (list) => Array.isArray(list) && list.every((t) => typeof t === 'string');

// A record back as a game: { game: { id, name, named, created, tree, node, mode, evals, marks, tags } } or { error }.
export function gameFromRecord(record) {
  const bad = (why) => ({ error: `The saved game could not be read: ${why}.` });
  if (!record || record.version !== 1 || typeof record.id !== 'string' || !Array.isArray(record.nodes)) return bad('it is not a game record');
  if (record.nodes.length > MAX_MOVES) return bad('it holds too many moves');
  const start = checkFen(String(record.start ?? ''));
  if (!start.ok) return bad('its start position is not valid');
  const tree = newTree(start.fen);
  if (isTextList(record.rootComments)) tree.nodes[ROOT].comments = record.rootComments;
  for (const [i, entry] of record.nodes.entries()) {
    if (!Array.isArray(entry)) return bad(`its move ${i + 1} is damaged`);
    const [parent, uci, by, book, comments, nags, pre] = entry;
    if (!Number.isInteger(parent) || parent < 0 || parent > i || typeof uci !== 'string') return bad(`its move ${i + 1} is damaged`);
    const made = moveFrom(tree.nodes[parent].fen, uci);
    if (!made || made.uci !== uci) return bad(`its move ${i + 1} is not legal where it stands`);
    const id = i + 1;
    tree.nodes[parent].children.push(id);
    tree.nodes.push({
      ...made, id, parent, children: [], by: ['person', 'engine', 'import'].includes(by) ? by : 'import', book: book === 1,
      comments: isTextList(comments) ? comments : [], nags: Array.isArray(nags) ? nags.filter(Number.isInteger) : [],
      pre: isTextList(pre) ? pre : [],
    });
  }
  const node = Number.isInteger(record.node) && tree.nodes[record.node] ? record.node : ROOT;
  const evals = {};
  for (const [key, value] of Object.entries(record.evals ?? {})) {
    if (tree.nodes[key] && value && Number.isFinite(value.cp) && typeof value.text === 'string') evals[key] = { cp: value.cp, text: value.text, best: typeof value.best === 'string' ? value.best : null, analysed: value.analysed === true };
  }
  const marks = {};
  for (const [key, value] of Object.entries(record.marks ?? {})) {
    if (tree.nodes[key] && value && typeof value.mark === 'string') marks[key] = value;
  }
  const tags = Array.isArray(record.tags) && record.tags.every((t) => Array.isArray(t) && t.length === 2 && t.every((s) => typeof s === 'string'))
    ? record.tags : null;
  const result = ['1-0', '0-1', '1/2-1/2', '*'].includes(record.result) ? record.result : null;
  return {
    game: {
      result,
      id: record.id, name: String(record.name ?? ''), named: Boolean(record.named), created: Number(record.created) || Date.now(),
      tree, node, mode: record.mode === 'analysis' ? 'analysis' : 'play', evals, marks, tags,
    },
  };
}

export function loadGame(id) {
  const { value, error } = read(gameKey(id));
  if (error) return { error: `The saved game could not be read: ${error}.` };
  if (value === null) return { error: 'The saved game is no longer there.' };
  return gameFromRecord(value);
}

// Saves the game and puts it first in the list, as the game open (unless
// open is false: a game saved from a list, or brought back); { error } when the browser refused.
export function saveGame(record, { open = true } = {}) {
  const stored = write(gameKey(record.id), record);
  if (stored.error) return stored;
  const { games } = listGames();
  const entry = { id: record.id, name: record.name, updated: record.updated, moves: record.nodes.length };
  const listed = write(INDEX, [entry, ...games.filter((g) => g.id !== record.id)]);
  if (listed.error) return listed;
  return open ? write(OPEN, record.id) : {};
}

// A saved game's record as it is stored (to bring it back after a delete), or null.
export const readRecord = (id) => read(gameKey(id)).value ?? null;

export function renameGame(id, name) {
  const { value, error } = read(gameKey(id));
  if (error || !value) return { error: error ?? 'the game is no longer there' };
  const stored = write(gameKey(id), { ...value, name, named: true });
  if (stored.error) return stored;
  const { games } = listGames();
  return write(INDEX, games.map((g) => (g.id === id ? { ...g, name } : g)));
}

export function deleteGame(id) {
  const { games } = listGames();
  const listed = write(INDEX, games.filter((g) => g.id !== id));
  if (listed.error) return listed;
  return remove(gameKey(id));
}
