// The game in words, for those who listen to the page rather than look at
// it (the board's squares, the moves, the whole position), and moves in
// figurine notation for those who look. Pure functions of FENs and SAN.

export const PIECE_NAME = { k: 'king', q: 'queen', r: 'rook', b: 'bishop', n: 'knight', p: 'pawn' };
const LETTER_PIECE = { K: 'king', Q: 'queen', R: 'rook', B: 'bishop', N: 'knight' };
const SIDE = { w: 'White', b: 'Black' };
const FIGURINE = { K: '\u2654', Q: '\u2655', R: '\u2656', B: '\u2657', N: '\u2658' };

// The pieces of a FEN's board: { square: 'wp' | 'bk' ... }.
export function piecesOf(fen) {
  const pieces = {};
  fen.split(' ')[0].split('/').forEach((row, i) => {
    let file = 0;
    for (const c of row) {
      if (/\d/.test(c)) file += Number(c);
      else {
        pieces[String.fromCharCode(97 + file) + (8 - i)] = (c === c.toUpperCase() ? 'w' : 'b') + c.toLowerCase();
        file += 1;
      }
    }
  });
  return pieces;
}

// One square as a screen reader says it: "e4, white pawn" or "e5, empty".
export function squareWords(square, piece) {
  return piece ? `${square}, ${piece[0] === 'w' ? 'white' : 'black'} ${PIECE_NAME[piece[1]]}` : `${square}, empty`;
}

// The position in words, each side's pieces by kind and square:
// "White: king g1, queen d1, rooks a1 and f1, pawns a2, b2 .... Black: .... White to move."
export function describePosition(fen) {
  const pieces = piecesOf(fen);
  const order = ['k', 'q', 'r', 'b', 'n', 'p'];
  const side = (colour) => {
    const parts = [];
    for (const kind of order) {
      const squares = Object.keys(pieces).filter((s) => pieces[s] === colour + kind)
        .sort((a, b) => a[0].localeCompare(b[0]) || a[1] - b[1]);
      if (!squares.length) continue;
      const name = PIECE_NAME[kind] + (squares.length > 1 ? 's' : '');
      parts.push(`${name} ${squares.length > 1 ? `${squares.slice(0, -1).join(', ')} and ${squares.at(-1)}` : squares[0]}`);
    }
    return `${SIDE[colour]}: ${parts.join(', ')}.`;
  };
  return `${side('w')} ${side('b')} ${SIDE[fen.split(' ')[1]]} to move.`;
}

// A move in words: "Knight to f3", "Pawn e takes d5, check", "Queen takes f7, checkmate",
// "Castles kingside", "Pawn to e8, promotes to a queen".
export function moveWords(san) {
  const ending = san.endsWith('#') ? ', checkmate' : san.endsWith('+') ? ', check' : '';
  const move = san.replace(/[+#]$/, '');
  if (move.startsWith('O-O')) return `Castles ${move === 'O-O-O' ? 'queenside' : 'kingside'}${ending}`;
  const match = move.match(/^([KQRBN]?)([a-h]?[1-8]?)(x?)([a-h][1-8])(?:=([QRBN]))?$/);
  if (!match) return san;
  const [, letter, from, takes, to, promotion] = match;
  const piece = letter ? LETTER_PIECE[letter] : 'pawn';
  const which = from ? ` ${from}` : '';
  const promoted = promotion ? `, promotes to a ${LETTER_PIECE[promotion]}` : '';
  return `${piece[0].toUpperCase()}${piece.slice(1)}${which} ${takes ? 'takes' : 'to'} ${to}${promoted}${ending}`;
}

// SAN with figurines for the pieces (Nf3 as ♘f3, e8=Q as e8=♕).
export function figurine(san) {
  return san.replace(/^[KQRBN]|=[QRBN]/g, (m) => (m[0] === '=' ? '=' + FIGURINE[m[1]] : FIGURINE[m]));
}

// Every move of a line "12. Nf3 Nc6" in figurines.
export function figurineLine(text) {
  return text.split(' ').map((token) => (/^\d/.test(token) ? token : figurine(token))).join(' ');
}
