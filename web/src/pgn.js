// Reading a game in PGN: the tags, the position it starts from ([SetUp "1"]
// with [FEN "..."]) and the moves of its main line. Comments ({...} and ; to
// the end of the line), variations ((...), nested too), NAGs ($n), move
// numbers, annotation marks (!, ?, !?) and the result are passed over. Only
// the first game of a text with several is read.
import { Game, START_FEN, checkFen } from './game.js';

const RESULTS = new Set(['1-0', '0-1', '1/2-1/2', '*']);

// The tags and the move texts of the first game: { tags, sans, result }.
// Throws an Error with a sentence for the person when the text is no game.
export function readPgn(text) {
  const tags = {};
  const sans = [];
  let result = null;
  let depth = 0;         // how deep in variations: their moves are not the game's
  // A line starting with % is an escape for other programs: not part of the game.
  const source = text.replace(/^\uFEFF/, '').split(/\r?\n/).filter((line) => !line.startsWith('%')).join('\n');
  const token = /\[\s*(\w+)\s+"((?:[^"\\]|\\.)*)"\s*\]|\{[^}]*\}?|;[^\n]*|\(|\)|\$\d+|[^\s{}();[\]]+|\[|\]/g;
  for (const [word, tagName, tagValue] of source.matchAll(token)) {
    if (tagName !== undefined) {
      // A tag after the moves starts the next game.
      if (sans.length > 0) break;
      tags[tagName] = tagValue.replace(/\\(["\\])/g, '$1');
      continue;
    }
    if (word.startsWith('{') || word.startsWith(';') || word.startsWith('$')) continue;
    if (word === '(') {
      depth += 1;
      continue;
    }
    if (word === ')') {
      depth = Math.max(0, depth - 1);
      continue;
    }
    if (depth > 0 || word === '[' || word === ']') continue;
    if (RESULTS.has(word)) {
      result = word;
      break;
    }
    // "12." or "12..." alone, or glued to its move as "12.Nf3".
    const move = word.replace(/^\d+\.+/, '').replace(/[!?]+$/, '');
    if (move === '') continue;
    sans.push(move);
  }
  if (sans.length === 0 && Object.keys(tags).length === 0) throw new Error('There is no game in this text.');
  return { tags, sans, result };
}

// The game a PGN text holds, on the page's Game: { game, tags, result }.
// Throws an Error naming the first move that is not legal.
export function gameFromPgn(text) {
  const { tags, sans, result } = readPgn(text);
  let start = START_FEN;
  if (tags.FEN !== undefined && tags.SetUp !== '0') {
    const checked = checkFen(tags.FEN);
    if (!checked.ok) throw new Error(`The game's set-up position is not valid: ${checked.error}`);
    start = checked.fen;
  }
  const game = new Game(start);
  for (const san of sans) {
    // Castling written with zeros, as some programs do.
    const move = game.parseMove(san.replace(/^0-0-0/, 'O-O-O').replace(/^0-0/, 'O-O'));
    if (!move) throw new Error(`"${game.numberedSan(game.length, [san]).join(' ')}" is not a legal move in this game.`);
    game.play(move.from, move.to, move.promotion, 'import');
  }
  return { game, tags, result };
}
