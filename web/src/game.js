// The game on the page: where it started, the moves played (who played them,
// which came from the engine's book), and what chess.js says about them:
// legal moves, standard notation, the end of the game, the PGN.
import { Chess, validateFen } from 'chess.js';
import { position, repetitionKey } from './positions.js';

export const START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1';

const COLOUR_NAME = { w: 'White', b: 'Black' };

// A FEN a person typed, completed (a FEN of four fields gets "0 1") and
// checked: { ok, fen } or { ok: false, error } with a sentence for the person.
export function checkFen(text) {
  const fields = text.trim().split(/\s+/).filter(Boolean);
  if (fields.length === 0) return { ok: false, error: 'Type or paste a FEN first.' };
  if (fields.length === 4) fields.push('0', '1');
  const fen = fields.join(' ');
  // The board is read here first: chess.js calls a rank of seven squares "too many squares".
  const board = boardError(fields[0]);
  if (board) return { ok: false, error: `This FEN is not valid: ${board}.` };
  const verdict = validateFen(fen);
  if (!verdict.ok) return { ok: false, error: verdict.error.replace(/^Invalid FEN: /, 'This FEN is not valid: ') + '.' };
  // chess.js takes a position where the side that has just moved is in
  // check; no game can reach one, and the engine could capture the king.
  const flipped = fields.slice();
  flipped[1] = fields[1] === 'w' ? 'b' : 'w';
  flipped[3] = '-';
  if (new Chess(flipped.join(' ')).inCheck())
    return { ok: false, error: `This FEN is not valid: ${COLOUR_NAME[fields[1] === 'w' ? 'b' : 'w']} is in check but it is not its turn.` };
  // chess.js takes a right to castle with the king or the rook elsewhere, and would then castle with no rook.
  const castling = castlingError(fields[0], fields[2]);
  if (castling) return { ok: false, error: `This FEN is not valid: ${castling}.` };
  return { ok: true, fen };
}

// What is wrong with the board of a FEN (its first field), in words, or null.
function boardError(placement) {
  const ranks = placement.split('/');
  if (ranks.length !== 8) return `its board has ${ranks.length} ${ranks.length === 1 ? 'rank' : 'ranks'}, not 8`;
  for (const [i, rank] of ranks.entries()) {
    const number = 8 - i;
    const wrong = rank.match(/[^1-8pnbrqkPNBRQK]/);
    if (wrong) return `"${wrong[0]}" in rank ${number} is neither a piece nor a number of empty squares`;
    if (/[1-8]{2}/.test(rank)) return `rank ${number} has two numbers in a row`;
    const squares = [...rank].reduce((n, c) => n + (/\d/.test(c) ? Number(c) : 1), 0);
    if (squares !== 8) return `rank ${number} has ${squares} ${squares === 1 ? 'square' : 'squares'}, ${squares < 8 ? 'too few' : 'too many'}: a rank has 8`;
  }
  return null;
}

// The rights to castle that the pieces do not allow, in words, or null.
const CASTLING = {
  K: ['White', "king's", 'e1', 'h1', 'K', 'R'], Q: ['White', "queen's", 'e1', 'a1', 'K', 'R'],
  k: ['Black', "king's", 'e8', 'h8', 'k', 'r'], q: ['Black', "queen's", 'e8', 'a8', 'k', 'r'],
};
function castlingError(placement, rights) {
  const at = piecesAt(placement);
  for (const right of rights.replace('-', '')) {
    const [side, wing, kingSquare, rookSquare, king, rook] = CASTLING[right];
    if (at[kingSquare] !== king || at[rookSquare] !== rook)
      return `${side} may not castle on the ${wing} side (${right}) without its king on ${kingSquare} and its rook on ${rookSquare}`;
  }
  return null;
}

// The pieces of a FEN's board by square: { e1: 'K', ... }.
export function piecesAt(placement) {
  const at = {};
  placement.split('/').forEach((rank, i) => {
    let file = 0;
    for (const c of rank) {
      if (/\d/.test(c)) file += Number(c);
      else at['abcdefgh'[file++] + (8 - i)] = c;
    }
  });
  return at;
}

// A game is its start and its moves, each with the FEN after it: nothing is
// played again to answer for a position (positions.js knows each position's
// moves), so that a game of 300 moves costs what one of 3 does.
export class Game {
  constructor(startFen = START_FEN, moves = []) {
    this.startFen = startFen;
    // { san, uci, from, to, fen (after the move), colour, by: 'person'|'engine', book } (a move tree's nodes are such records)
    this.moves = moves;
    this.ended = undefined;  // outcome(), once asked
  }

  get length() {
    return this.moves.length;
  }

  fenAt(ply) {
    return ply === 0 ? this.startFen : this.moves[ply - 1].fen;
  }

  turnAt(ply) {
    return this.fenAt(ply).split(' ')[1];
  }

  inCheckAt(ply) {
    return ply === 0 ? position(this.startFen).check : /[+#]$/.test(this.moves[ply - 1].san);
  }

  hasMovesAt(ply) {
    return position(this.fenAt(ply)).count > 0;
  }

  get turn() {
    return this.turnAt(this.length);
  }

  // The node of the move tree after ply moves, when the game is a line of one (tree.js).
  idAt(ply) {
    return this.ids?.[ply] ?? null;
  }

  // The legal moves of the latest position (or of the one after ply moves) for the board: from -> [to].
  dests(ply = this.length) {
    return position(this.fenAt(ply)).dests;
  }

  isPromotion(from, to, ply = this.length) {
    return position(this.fenAt(ply)).promotions.has(from + to);
  }

  // Plays a move given by its squares (promotion: 'q', 'r', 'b', 'n'; a
  // promotion without a piece named becomes a queen, as in the engine's book
  // moves); null when it is not legal here.
  play(from, to, promotion, by, book = false) {
    const fen = this.fenAt(this.length);
    const { dests, promotions } = position(fen);
    const piece = promotionPiece(fen, from, to, promotion);
    if (piece === null) return null;
    const played = new Chess(fen).move({ from, to, promotion: piece });
    const record = {
      san: played.san,
      uci: played.from + played.to + (played.promotion ?? ''),
      from: played.from,
      to: played.to,
      fen: played.after,
      colour: played.color,
      by,
      book,
    };
    this.moves.push(record);
    this.ended = undefined;
    return record;
  }

  // The legal move a text names (SAN such as Nf3, or squares such as g1f3), or null.
  parseMove(text, ply = this.length) {
    try {
      const move = new Chess(this.fenAt(ply)).move(text);
      return { from: move.from, to: move.to, promotion: move.promotion };
    } catch {
      return null;
    }
  }

  playUci(uci, by, book = false) {
    return this.play(uci.slice(0, 2), uci.slice(2, 4), uci[4], by, book);
  }

  undo() {
    this.ended = undefined;
    return this.moves.pop();
  }

  // The command that sets up the position after ply moves for the engine.
  positionCommand(ply = this.length) {
    const moves = this.moves.slice(0, ply).map((m) => m.uci);
    const base = this.startFen === START_FEN ? 'position startpos' : `position fen ${this.startFen}`;
    return moves.length ? `${base} moves ${moves.join(' ')}` : base;
  }

  // How many times the latest position has stood in the game: only the
  // positions since the last capture or pawn move (the FEN's halfmove
  // clock) can be the same.
  repetitions() {
    const fen = this.fenAt(this.length);
    const key = repetitionKey(fen);
    const back = Math.min(this.length, Number(fen.split(' ')[4]) || 0);
    let seen = 0;
    for (let ply = this.length - back; ply <= this.length; ply++) if (repetitionKey(this.fenAt(ply)) === key) seen += 1;
    return seen;
  }

  // How the game ended, or null while it goes on:
  // { result: '1-0'|'0-1'|'1/2-1/2', reason }.
  outcome() {
    if (this.ended === undefined) this.ended = this.findOutcome();
    return this.ended;
  }

  findOutcome() {
    const fen = this.fenAt(this.length);
    const { count, check, chess } = position(fen);
    if (count === 0 && check) {
      const winner = chess.turn() === 'w' ? 'b' : 'w';
      return { result: winner === 'w' ? '1-0' : '0-1', reason: `Checkmate. ${COLOUR_NAME[winner]} wins.` };
    }
    if (count === 0) return { result: '1/2-1/2', reason: 'Stalemate. Draw.' };
    if (chess.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'Draw: neither side has the pieces to mate.' };
    if (this.repetitions() >= 3) return { result: '1/2-1/2', reason: 'Draw by repetition.' };
    if (Number(fen.split(' ')[4]) >= 100) return { result: '1/2-1/2', reason: 'Draw by the fifty-move rule.' };
    return null;
  }

  // The game in PGN; book moves carry the comment {book}.
  pgn({ white, black, date = new Date() }) {
    const result = this.outcome()?.result ?? '*';
    const pad = (n) => String(n).padStart(2, '0');
    const tags = [
      ['Event', 'Casual game'],
      ['Site', 'Tarnwick in a web browser'],
      ['Date', `${date.getFullYear()}.${pad(date.getMonth() + 1)}.${pad(date.getDate())}`],
      ['Round', '-'],
      ['White', white],
      ['Black', black],
      ['Result', result],
    ];
    if (this.startFen !== START_FEN) tags.push(['SetUp', '1'], ['FEN', this.startFen]);
    const tokens = this.numberedSan(0, this.moves.map((m) => m.san + (m.book ? ' {book}' : '')));
    tokens.push(result);
    const lines = [];
    let line = '';
    for (const token of tokens) {
      if (line && line.length + 1 + token.length > 79) {
        lines.push(line);
        line = token;
      } else {
        line = line ? `${line} ${token}` : token;
      }
    }
    lines.push(line);
    return tags.map(([k, v]) => `[${k} "${v}"]`).join('\n') + '\n\n' + lines.join('\n') + '\n';
  }

  // Move texts after ply moves, with move numbers: "12. Nf3 Nc6" or "12... Nc6".
  numberedSan(ply, sans) {
    const [, side, , , , fullmove] = this.fenAt(ply).split(' ');
    let number = Number(fullmove);
    let white = side === 'w';
    const tokens = [];
    sans.forEach((san, i) => {
      if (white) tokens.push(`${number}.`);
      else if (i === 0) tokens.push(`${number}...`);
      tokens.push(san);
      if (!white) number += 1;
      white = !white;
    });
    return tokens;
  }

  // A line of UCI moves from the position after ply moves, in standard
  // notation with move numbers; it stops at a move that is not legal.
  lineToSan(ply, uciMoves) {
    return this.numberedSan(ply, sanMoves(this.fenAt(ply), uciMoves)).join(' ');
  }
}

// Each move of a line in standard notation, kept by the position before it
// (the last few thousand): the engine's next report mostly repeats the
// first moves of its last line, and chess.js writes a move's notation from
// the list of all legal moves, a millisecond for a long line.
const SAN_KEPT = 4096;
const sanSteps = new Map();
function sanMoves(fen, uciMoves) {
  const sans = [];
  let at = fen;
  let board = null;  // at's position, from the first move not kept
  for (const uci of uciMoves) {
    const key = `${at} ${uci}`;
    let step = sanSteps.get(key);
    if (!step) {
      const [from, to] = [uci.slice(0, 2), uci.slice(2, 4)];
      const piece = promotionPiece(at, from, to, uci[4]);
      if (piece === null) break;
      board ??= new Chess(at);
      step = { san: board.move({ from, to, promotion: piece }).san, fen: board.fen() };
      sanSteps.set(key, step);
      if (sanSteps.size > SAN_KEPT) sanSteps.delete(sanSteps.keys().next().value);
    } else board = null;
    sans.push(step.san);
    at = step.fen;
  }
  return sans;
}

// The piece a move from -> to promotes to in the position of fen (the one
// named, a queen when none or no such piece is named), undefined for a move
// that is no promotion, null when the move is not legal there (a piece
// named for a move that promotes nothing included).
function promotionPiece(fen, from, to, promotion) {
  const { dests, promotions } = position(fen);
  if (!dests.get(from)?.includes(to)) return null;
  if (!promotions.has(from + to)) return promotion ? null : undefined;
  return promotion && 'qrbn'.includes(promotion) ? promotion : 'q';
}

// A score of the engine (from the side to move) as White sees it:
// "+0.26", "-1.50", "#3" (White mates in 3), "#-2" (Black mates in 2).
export function whiteScore(score, turn) {
  const sign = turn === 'w' ? 1 : -1;
  if (score.mate !== undefined) return `#${sign * score.mate}`;
  const cp = sign * score.cp;
  return `${cp > 0 ? '+' : cp < 0 ? '-' : ''}${(Math.abs(cp) / 100).toFixed(2)}`;
}
