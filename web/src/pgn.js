// Games in PGN, read and written without loss: the tags in their order,
// comments ({...} and ; to the end of the line; those before a variation's
// first move too), variations ((...), nested), NAGs ($n, and the marks !, ?,
// !!, ??, !?, ?! as their NAGs) into the move tree (tree.js); the result.
// A text of several games is read one game at a time (splitPgn). The
// writer writes the way lichess does (one line of moves, "{ comment }",
// "12... " after a comment or a variation), so that such a game comes back
// as it went in.
import { START_FEN, checkFen } from './game.js';
import { ROOT, addMove, mainLine, gameOfLine, moveFrom, newTree } from './tree.js';

const RESULTS = new Set(['1-0', '0-1', '1/2-1/2', '*']);
export const GLYPH_NAG = { '!': 1, '?': 2, '!!': 3, '??': 4, '!?': 5, '?!': 6 };
export const NAG_GLYPH = Object.fromEntries(Object.entries(GLYPH_NAG).map(([glyph, nag]) => [nag, glyph]));

// Bounds on what is read, so that a huge text is refused at once rather
// than freezing the page: its length, and the moves of its tree.
export const MAX_PGN_CHARS = 1000000;
export const MAX_MOVES = 5000;

// A text as the reader takes it: no byte-order mark, no line starting with %
// (an escape for other programs, not part of a game). Refuses a huge text.
function cleaned(text) {
  if (text.length > MAX_PGN_CHARS) {
    throw new Error(`This text is ${(text.length / 1e6).toFixed(1)} MB long; the page reads games of up to ${MAX_PGN_CHARS / 1e6} MB.`);
  }
  return text.replace(/^\uFEFF/, '').split(/\r?\n/).filter((line) => !line.startsWith('%')).join('\n');
}

// The tags and the moves of the first game as written, legal or not:
// { tags: [[name, value]], line, comments (before the first move), result }.
// A line is [{ san, nags, comments, pre, variations: [line] }], each
// variation an alternative to the move it follows.
export function parsePgn(text) {
  const game = readGame(cleaned(text), 0);
  if (!game) throw new Error('There is no game in this text.');
  return game;
}

// Each game of a text that may hold several, in their order: [{ text (the
// game's own PGN), tags, line, comments, result }].
export function splitPgn(text) {
  const source = cleaned(text);
  const games = [];
  for (let from = 0; ;) {
    const game = readGame(source, from);
    if (!game) break;
    games.push({ ...game, text: source.slice(from, game.end).trim() });
    from = game.end;
  }
  if (games.length === 0) throw new Error('There is no game in this text.');
  return games;
}

// The game that starts at index from of a cleaned text, as parsePgn gives
// it, and end: where the next one may start. Null when none is there.
function readGame(source, from) {
  const tags = [];
  const top = [];
  const comments = [];
  let result = null;
  let moves = 0;
  const stack = [top];   // the lines being read, innermost last
  let pending = [];      // comments before the next move
  const token = /\[\s*(\w+)\s+"((?:[^"\\]|\\.)*)"\s*\]|\{([^}]*)\}?|;([^\n]*)|\(|\)|\$(\d+)|[^\s{}();[\]$]+|\[|\]/g;
  token.lastIndex = from;
  let end = source.length;
  for (let found = token.exec(source); found; found = token.exec(source)) {
    const [word, tagName, tagValue, braced, semicolon, nag] = found;
    const line = stack.at(-1);
    if (tagName !== undefined) {
      // A tag after the moves starts the next game.
      if (top.length > 0) {
        end = found.index;
        break;
      }
      tags.push([tagName, tagValue.replace(/\\(["\\])/g, '$1')]);
      continue;
    }
    const comment = braced ?? semicolon;
    if (comment !== undefined) {
      const clean = comment.trim();
      if (line.length > 0) line.at(-1).comments.push(clean);
      else (stack.length === 1 ? comments : pending).push(clean);
      continue;
    }
    if (nag !== undefined) {
      line.at(-1)?.nags.push(Number(nag));
      continue;
    }
    if (word === '(') {
      // An alternative to the last move of the line: nothing to be one to is passed over.
      const alternative = [];
      line.at(-1)?.variations.push(alternative);
      stack.push(alternative);
      continue;
    }
    if (word === ')') {
      if (stack.length > 1) stack.pop();
      pending = [];
      continue;
    }
    if (word === '[' || word === ']') continue;
    if (RESULTS.has(word)) {
      if (stack.length === 1) {
        result = word;
        end = token.lastIndex;
        break;
      }
      continue;
    }
    // "12." or "12..." alone, or glued to its move as "12.Nf3"; marks glued to the move.
    const [, san, glyph] = word.replace(/^\d+\.+/, '').match(/^(.*?)([!?]*)$/);
    if (san === '') {
      if (glyph && GLYPH_NAG[glyph]) line.at(-1)?.nags.push(GLYPH_NAG[glyph]);
      continue;
    }
    if (++moves > MAX_MOVES) throw new Error(`This game holds more than ${MAX_MOVES.toLocaleString('en-US')} moves; the page reads no more.`);
    line.push({ san, nags: glyph && GLYPH_NAG[glyph] ? [GLYPH_NAG[glyph]] : [], comments: [], pre: pending, variations: [] });
    pending = [];
  }
  if (top.length === 0 && tags.length === 0) return null;
  return { tags, line: top, comments, result, end };
}

// The tags and the move texts of the main line: { tags (an object), sans, result }.
export function readPgn(text) {
  const { tags, line, result } = parsePgn(text);
  return { tags: Object.fromEntries(tags), sans: line.map((move) => move.san), result };
}

// The game a PGN text holds as a move tree: { tree, tags: [[name, value]], result }.
// Throws an Error naming the first move that is not legal.
export function treeFromPgn(text) {
  const { tags, line, comments, result } = parsePgn(text);
  const tag = Object.fromEntries(tags);
  let start = START_FEN;
  if (tag.FEN !== undefined && tag.SetUp !== '0') {
    const checked = checkFen(tag.FEN);
    if (!checked.ok) throw new Error(`The game's set-up position is not valid: ${checked.error}`);
    start = checked.fen;
  }
  let tree = newTree(start);
  tree.nodes[ROOT].comments = comments;
  // The line's moves after node from; its variations beside them.
  const play = (moves, from) => {
    let at = from;
    for (const move of moves) {
      const before = at;
      // Castling written with zeros, as some programs do.
      const made = moveFrom(tree.nodes[at].fen, move.san.replace(/^0-0-0/, 'O-O-O').replace(/^0-0/, 'O-O'));
      if (!made) {
        const [, side, , , , fullmove] = tree.nodes[at].fen.split(' ');
        throw new Error(`"${fullmove}${side === 'w' ? '.' : '...'} ${move.san}" is not a legal move in this game.`);
      }
      ({ tree, id: at } = addMove(tree, at, made, { by: 'import', nags: move.nags, comments: move.comments, pre: move.pre }));
      for (const variation of move.variations) play(variation, before);
    }
  };
  play(line, ROOT);
  return { tree, tags, result };
}

// The main line of a PGN text on the page's Game: { game, tags (an object), result }.
export function gameFromPgn(text) {
  const { tree, tags, result } = treeFromPgn(text);
  return { game: gameOfLine(tree, mainLine(tree)), tags: Object.fromEntries(tags), result };
}

// An engine score (centipawns from White's side, or its text "#3") as
// lichess writes it in a comment: [%eval 0.17], [%eval #-2]. A position
// with no legal move has its result for a score, and gets none.
export function evalCommand({ cp, text }) {
  if (/^(1-0|0-1|\u00bd-\u00bd)$/.test(text)) return null;
  if (text.startsWith('#')) return `[%eval ${text}]`;
  return `[%eval ${(cp / 100).toFixed(2)}]`;
}

const escapeTag = (value) => String(value).replace(/\\/g, '\\\\').replace(/"/g, '\\"');
// A "}" in a comment would end it early.
const commentToken = (text) => `{ ${text.replace(/}/g, ')')} }`;

const tokensKept = new WeakMap();

// The tree in PGN. tags: [[name, value]] in their order; result; evals:
// { node id: { cp, text, analysed } } (those analysed written as [%eval] where the comment has none);
// marks: { node id: { mark: '?!' } } (the review's, written where the move has no
// mark of its own, NAGs 1 to 6).
export function writePgn(tree, { tags, result, evals = {}, marks = {} }) {
  const out = tags.map(([name, value]) => `[${name} "${escapeTag(value)}"]`);
  const tokens = [];
  const root = tree.nodes[ROOT];
  for (const comment of root.comments) tokens.push(commentToken(comment));

  const moveTokens = (id, numbered) => {
    const node = tree.nodes[id];
    // Kept by node while its mark, score and numbering are the same: a game
    // written again after one move costs a lookup a move.
    const kept = tokensKept.get(node);
    if (kept && kept.numbered === numbered && kept.mark === marks[id] && kept.score === evals[id]) return kept.written;
    const written = writeMove(id, numbered);
    tokensKept.set(node, { numbered, mark: marks[id], score: evals[id], written });
    return written;
  };
  const writeMove = (id, numbered) => {
    const node = tree.nodes[id];
    const [, side, , , , fullmove] = tree.nodes[node.parent].fen.split(' ');
    const parts = [];
    for (const comment of node.pre) parts.push(commentToken(comment));
    if (side === 'w') parts.push(`${fullmove}. ${node.san}`);
    else parts.push(numbered || node.pre.length ? `${fullmove}... ${node.san}` : node.san);
    const nags = node.nags.slice();
    const mark = marks[id];
    if (mark && !nags.some((n) => n >= 1 && n <= 6)) nags.push(GLYPH_NAG[mark.mark]);
    for (const nag of nags) parts.push(`$${nag}`);
    const comments = node.comments.slice();
    const score = evals[id]?.analysed && !comments.some((c) => c.includes('[%eval')) ? evalCommand(evals[id]) : null;
    if (score) {
      if (comments.length) comments[0] = `${score} ${comments[0]}`;
      else comments.push(score);
    }
    if (node.book) parts.push('{book}');
    for (const comment of comments) parts.push(commentToken(comment));
    return { text: parts.join(' '), commented: comments.length > 0 || node.book };
  };

  // The moves after from, on through first children, each move's variations after it.
  const line = (from, numbered, into) => {
    let at = tree.nodes[from];
    let force = numbered;
    while (at.children.length > 0) {
      const [main, ...others] = at.children;
      const written = moveTokens(main, force);
      into.push(written.text);
      force = written.commented;
      for (const other of others) {
        const inner = [];
        const first = moveTokens(other, true);
        inner.push(first.text);
        line(other, first.commented, inner);
        into.push(`(${inner.join(' ')})`);
        force = true;
      }
      at = tree.nodes[main];
    }
  };
  line(ROOT, true, tokens);
  tokens.push(result);
  return `${out.join('\n')}\n\n${tokens.join(' ')}\n`;
}
