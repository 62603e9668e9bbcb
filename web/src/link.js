// Links to a game: the page's address with the game in its fragment, so that
// no server is needed: #moves=e2e4.e7e5.g1f3&ply=2, with fen=... first for a
// game set up from another position. Pure functions; main.js reads
// location.hash and writes the clipboard.
import { START_FEN, checkFen } from './game.js';
import { MAX_MOVES } from './pgn.js';
import { ROOT, addMove, moveFrom, newTree } from './tree.js';

// Longer than the longest link the page writes (MAX_MOVES moves of five
// characters and a FEN): refused before it is split.
const MAX_CHARS = MAX_MOVES * 6 + 200;
const UCI = /^[a-h][1-8][a-h][1-8][qrbn]?$/;

// The fragment for the moves (UCI) of a line from start, shown at ply.
export function linkFragment(start, ucis, ply) {
  const parts = [];
  if (start !== START_FEN) parts.push(`fen=${encodeURIComponent(start)}`);
  parts.push(`moves=${ucis.join('.')}`, `ply=${ply}`);
  return `#${parts.join('&')}`;
}

// Whether an address's fragment is a link to a game at all (other fragments are left alone).
export const isGameLink = (hash) => /^#(fen|moves)=/.test(hash);

// The game of a fragment: { tree, line (node ids), ply } or { error } with a
// sentence for the person.
export function readLink(hash) {
  if (hash.length > MAX_CHARS) {
    return { error: `This link is ${hash.length.toLocaleString('en-US')} characters long; the page opens links of games up to ${MAX_MOVES.toLocaleString('en-US')} moves.` };
  }
  const fields = new Map();
  for (const part of hash.replace(/^#/, '').split('&')) {
    const equals = part.indexOf('=');
    if (equals < 0) return { error: 'This link to a game is damaged: it is not made of name=value parts.' };
    try {
      fields.set(part.slice(0, equals), decodeURIComponent(part.slice(equals + 1)));
    } catch {
      return { error: 'This link to a game is damaged: a part of it cannot be read.' };
    }
  }
  let start = START_FEN;
  if (fields.has('fen')) {
    const checked = checkFen(fields.get('fen'));
    if (!checked.ok) return { error: `The link's start position is not valid: ${checked.error}` };
    start = checked.fen;
  }
  const ucis = (fields.get('moves') ?? '').split('.').filter(Boolean);
  if (ucis.length > MAX_MOVES) {
    return { error: `This link holds ${ucis.length.toLocaleString('en-US')} moves; the page opens games of up to ${MAX_MOVES.toLocaleString('en-US')} moves.` };
  }
  let tree = newTree(start);
  const line = [ROOT];
  for (const [i, uci] of ucis.entries()) {
    const made = UCI.test(uci) ? moveFrom(tree.nodes[line.at(-1)].fen, uci) : null;
    if (!made) return { error: `This link to a game is damaged: its move ${i + 1} ("${uci.slice(0, 10)}") is not a legal move there.` };
    let id;
    ({ tree, id } = addMove(tree, line.at(-1), made, { by: 'import' }));
    line.push(id);
  }
  const ply = fields.has('ply') ? Number(fields.get('ply')) : ucis.length;
  if (!Number.isInteger(ply) || ply < 0 || ply > ucis.length) return { error: 'This link to a game is damaged: the move it shows is not in the game.' };
  return { tree, line, ply };
}
