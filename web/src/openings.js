// Opening names, looked up by position: the table (openings.json, made with
// the page by openings-build.mjs from the catalogue the default book comes
// from) is fetched once the engine has started, so it costs the first move
// nothing. A position reached by another order of moves has the same key, so
// transpositions are named. Pure functions but load().

// What makes two positions the same for naming: pieces, side to move,
// castling rights and en passant square (not the move counters).
export const positionKey = (fen) => fen.split(' ').slice(0, 4).join(' ');

// 32-bit FNV-1a of the key. Some ten thousand names among four billion
// hashes: a position outside the table is taken for a named one about once
// in four hundred thousand looks.
export function keyHash(key) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < key.length; i++) {
    hash ^= key.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash;
}

// The table as JSON (see openings-build.mjs) as a lookup: Map hash -> "B90 Sicilian: Najdorf".
// Throws on a table that is not one.
export function readTable(json) {
  const { names, keys, refs } = json;
  if (!Array.isArray(names) || typeof keys !== 'string' || typeof refs !== 'string') throw new Error('not an opening table');
  const deltas = keys.split(',');
  const indexes = refs.split(',');
  const table = new Map();
  let hash = 0;
  deltas.forEach((delta, i) => {
    hash += parseInt(delta, 36);
    table.set(hash, String(names[parseInt(indexes[i], 36)] ?? ''));
  });
  return table;
}

// The name of the position of this FEN: { code, name } or null.
export function openingOf(table, fen) {
  const text = table?.get(keyHash(positionKey(fen)));
  if (!text) return null;
  const space = text.indexOf(' ');
  return { code: text.slice(0, space), name: text.slice(space + 1) };
}

// The opening a line of positions has reached: the name of the last named
// one after the first (FENs from the start to the position shown; the start
// itself is no opening yet), or null.
export function openingReached(table, fens) {
  for (let i = fens.length - 1; i >= 1; i--) {
    const found = openingOf(table, fens[i]);
    if (found) return found;
  }
  return null;
}

// Fetches the table; null when the page was built without one (or it cannot be read).
export async function loadOpenings(url = 'openings.json') {
  try {
    const response = await fetch(url);
    if (!response.ok) return null;
    return readTable(await response.json());
  } catch {
    return null;
  }
}
