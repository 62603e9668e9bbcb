// The board editor's position, as data: the pieces by square, the side to
// move, the rights to castle asked for, and the FEN they make, checked as
// the FEN box checks it (game.js: checkFen). Pure functions, no DOM: each
// change gives a new position; view-editor.js draws it.
import { START_FEN, checkFen, piecesAt } from './game.js';

// The palette, White's pieces then Black's, as FEN letters.
export const PIECES = [...'KQRBNPkqrbnp'];
const RIGHTS = [...'KQkq'];
// The squares a right to castle needs: the king's and the rook's.
const CASTLE_SQUARES = { K: ['e1', 'K', 'h1', 'R'], Q: ['e1', 'K', 'a1', 'R'], k: ['e8', 'k', 'h8', 'r'], q: ['e8', 'k', 'a8', 'r'] };
const FILES = 'abcdefgh';

// The editor opened on a position (a FEN the page has already checked).
// tool: the piece a click on the board puts down, 'remove', or null to move
// the pieces by dragging.
export function editorOf(fen) {
  const [placement, turn, castling, , halfmove, fullmove] = fen.split(' ');
  return { pieces: piecesAt(placement), turn, rights: castling.replace('-', ''), halfmove, fullmove, tool: null, typed: null };
}

// The rights to castle the pieces allow: king and rook on their squares.
export function possibleRights(pieces) {
  return RIGHTS.filter((right) => {
    const [king, kingPiece, rook, rookPiece] = CASTLE_SQUARES[right];
    return pieces[king] === kingPiece && pieces[rook] === rookPiece;
  }).join('');
}

export function placementOf(pieces) {
  const ranks = [];
  for (let rank = 8; rank >= 1; rank--) {
    let text = '';
    let empty = 0;
    for (const file of FILES) {
      const piece = pieces[file + rank];
      if (!piece) empty += 1;
      else {
        text += (empty || '') + piece;
        empty = 0;
      }
    }
    ranks.push(text + (empty || ''));
  }
  return ranks.join('/');
}

// The FEN of the editor's position: of the rights asked for, those the
// pieces allow; no en passant square (the position has no last move).
export function fenOf(editor) {
  const possible = possibleRights(editor.pieces);
  const rights = RIGHTS.filter((r) => editor.rights.includes(r) && possible.includes(r)).join('') || '-';
  return `${placementOf(editor.pieces)} ${editor.turn} ${rights} - ${editor.halfmove} ${editor.fullmove}`;
}

// A change of the editor's position: { op, ... } as the view sends it.
//   put (square, piece), remove (square), pieces (all of them, as the board
//   has them after a drag), clear, start, turn (colour), right (right, on),
//   tool (piece, 'remove' or null), fen (text typed: taken when it is valid),
//   close (no editor).
export function editPosition(editor, change) {
  const pieces = { ...editor.pieces };
  switch (change.op) {
    case 'put':
      pieces[change.square] = change.piece;
      return { ...editor, pieces, typed: null };
    case 'remove':
      delete pieces[change.square];
      return { ...editor, pieces, typed: null };
    case 'pieces':
      return { ...editor, pieces: { ...change.pieces }, typed: null };
    case 'clear':
      return { ...editor, pieces: {}, typed: null };
    case 'start':
      return { ...editorOf(START_FEN), tool: editor.tool };
    case 'turn':
      return { ...editor, turn: change.colour === 'b' ? 'b' : 'w', typed: null };
    case 'right': {
      const rights = RIGHTS.filter((r) => (r === change.right ? change.on : editor.rights.includes(r))).join('');
      return { ...editor, rights, typed: null };
    }
    case 'tool':
      return { ...editor, tool: editor.tool === change.tool ? null : change.tool };
    case 'fen': {
      const checked = checkFen(change.text);
      if (!checked.ok) return { ...editor, typed: { text: change.text, error: checked.error } };
      return { ...editorOf(checked.fen), tool: editor.tool };
    }
    case 'close':
      return null;
    default:
      return editor;
  }
}

// What the editor shows: the board, the side to move, each right to castle
// (on, and possible at all), the FEN and the check's verdict; the position
// is analysed or played from (startable) once valid and the engine is ready.
export function presentEditor(editor, ready) {
  if (!editor) return null;
  const fen = fenOf(editor);
  const checked = checkFen(fen);
  const possible = possibleRights(editor.pieces);
  return {
    fen,
    placement: fen.split(' ')[0],
    turn: editor.turn,
    rights: RIGHTS.map((right) => ({ right, on: editor.rights.includes(right) && possible.includes(right), possible: possible.includes(right) })),
    tool: editor.tool,
    typed: editor.typed,
    error: editor.typed?.error ?? (checked.ok ? null : checked.error),
    // Of the position on the board: a FEN typed and refused leaves it as it was.
    ok: checked.ok,
    startable: checked.ok && ready,
  };
}
