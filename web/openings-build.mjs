// The table of opening names the page looks positions up in, made from the
// catalogue the engine's default book is made from (Debian's scid-data,
// scid.eco): entries such as  B90a "Sicilian: Najdorf"  1.e4 c5 2.Nf3 ... *
// Each entry names the position its moves reach, so a position reached by
// other moves is named too. The table holds, per named position, a 32-bit
// hash of its FEN's first four fields (openings.js: positionKey, keyHash)
// and the index of its name; the hashes sorted and written as differences,
// which compress far better than the hashes themselves.
//
//   node openings-build.mjs [catalogue] [out.json]   (build.mjs calls buildOpenings)
import { Chess } from 'chess.js';
import { readFile, writeFile } from 'node:fs/promises';
import { keyHash, positionKey } from './src/openings.js';

export const CATALOGUE = '/usr/share/scid/data/scid.eco';

// The entries of a catalogue's text: [{ code, name, sans }].
export function readCatalogue(text) {
  const body = text.split('\n').filter((line) => !line.startsWith('#')).join('\n');
  const entries = [];
  for (const [, code, name, moves] of body.matchAll(/(\S+)\s+"([^"\n]*)"\s*([^*"]*)\*/g)) {
    const sans = moves.split(/\s+/).map((t) => t.replace(/^\d+\.+/, '')).filter(Boolean);
    entries.push({ code, name, sans });
  }
  return entries;
}

// The table: { names: ["B90 Sicilian: Najdorf", ...], keys: "delta,delta,..." (base 36), refs: "name index,..." (base 36) }.
// The first entry to name a position keeps it: the catalogue names a line
// before its sub-variations.
export function openingTable(entries) {
  const fens = new Map([['', new Chess().fen()]]);  // a line's moves so far -> its FEN, for the lines sharing them
  const byHash = new Map();
  const names = [];
  const nameIndex = new Map();
  for (const { code, name, sans } of entries) {
    let known = sans.length;
    while (!fens.has(sans.slice(0, known).join(' '))) known -= 1;
    let fen = fens.get(sans.slice(0, known).join(' '));
    let ok = true;
    for (let i = known; i < sans.length; i++) {
      const chess = new Chess(fen);
      try {
        chess.move(sans[i]);
      } catch {
        ok = false;
        break;
      }
      fen = chess.fen();
      fens.set(sans.slice(0, i + 1).join(' '), fen);
    }
    if (!ok) continue;
    const hash = keyHash(positionKey(fen));
    if (byHash.has(hash)) continue;
    const text = `${code.slice(0, 3)} ${name}`;
    if (!nameIndex.has(text)) {
      nameIndex.set(text, names.length);
      names.push(text);
    }
    byHash.set(hash, nameIndex.get(text));
  }
  const sorted = [...byHash.keys()].sort((a, b) => a - b);
  let previous = 0;
  const keys = sorted.map((hash) => {
    const delta = hash - previous;
    previous = hash;
    return delta.toString(36);
  });
  return { names, keys: keys.join(','), refs: sorted.map((hash) => byHash.get(hash).toString(36)).join(',') };
}

// Writes the table made from the catalogue to out; false when there is no catalogue.
export async function buildOpenings(out, catalogue = CATALOGUE) {
  let text;
  try {
    text = await readFile(catalogue, 'latin1');
  } catch {
    return false;
  }
  await writeFile(out, JSON.stringify(openingTable(readCatalogue(text))));
  return true;
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const made = await buildOpenings(process.argv[3] ?? 'openings.json', process.argv[2] ?? CATALOGUE);
  if (!made) console.log('no catalogue: no table');
}
