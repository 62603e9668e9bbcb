// Vars: the constant tables, and what the position record computes of itself.
#include "Vars/Vars.h"

#include "Vars/Position.h"

// Turns hand-written boards into lookup tables indexed by square 1 to 64, and rebuilds what a
// position derives from its board and piece lists. Each board is written from white's side;
// FromDiagram puts it into square order and RankMirror derives black's version, so both colours
// share one set of numbers. The builder functions combine these with piece values by colour, type
// or slot, and the results are published under the names declared in the header. Recount is
// separate from that path and works only on the position's own members.
inline namespace TARNWICK_NAMESPACE {


// Entry 0 stands for no square, so a square number indexes directly: 28 gives "d4". The extern
// declaration in the header is what gives this const array external linkage, as with the other
// published tables below.
const std::array<const char*, 65> SquareNames = {
    "",
    "a1", "b1", "c1", "d1", "e1", "f1", "g1", "h1",
    "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2",
    "a3", "b3", "c3", "d3", "e3", "f3", "g3", "h3",
    "a4", "b4", "c4", "d4", "e4", "f4", "g4", "h4",
    "a5", "b5", "c5", "d5", "e5", "f5", "g5", "h5",
    "a6", "b6", "c6", "d6", "e6", "f6", "g6", "h6",
    "a7", "b7", "c7", "d7", "e7", "f7", "g7", "h7",
    "a8", "b8", "c8", "d8", "e8", "f8", "g8", "h8",
};

namespace {

// The tables below are written as boards, rank 8 in the top row, so that they
// read like the diagrams they come from; these turn them into square order.
template <typename T>
constexpr std::array<T, 65> FromDiagram(const std::array<T, 64>& rows) {
  // Zeroes entry 0, which the loop leaves alone.
  std::array<T, 65> table{};
  // Square 1 (a1) reads rows[56], the start of the bottom row, and square 64 (h8) reads rows[7],
  // the end of the top row.
  for (int square = 1; square <= 64; ++square)
    table[square] = rows[(8 - RankOf(square)) * 8 + FileOf(square) - 1];
  return table;
}

// The same table seen from the other side of the board (rank r <-> rank 9 - r).
template <typename T>
constexpr std::array<T, 65> RankMirror(const std::array<T, 65>& table) {
  std::array<T, 65> mirror{};
  // Both sides count from 1 here, so there is no - 1 as in FromDiagram: square 1 (a1) takes entry
  // 57 (a8). Files stay put, which matters for boards whose left and right halves differ, and
  // mirroring twice gives the table back.
  for (int square = 1; square <= 64; ++square)
    mirror[square] = table[(8 - RankOf(square)) * 8 + FileOf(square)];
  return mirror;
}

constexpr SquareTable KingMid = FromDiagram<int8_t>({
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -40, -40, -40, -40, -40, -40, -40, -40,
    -10, -10, -20, -40, -40, -25,   0,  10,
     30,  30,  20, -30, -20, -30,  30,  30,
});

// Ranks r and 9 - r hold the same numbers, so RankMirror leaves this table unchanged. The h-file
// differs from the a-file on ranks 3 and 6, and an assertion below relies on that.
constexpr SquareTable KingEnd = FromDiagram<int8_t>({
     0,  3,  6,  9,  9,  6,  3,  0,
     3,  6,  9, 12, 12,  9,  6,  3,
     6,  9, 12, 15, 15, 12,  9,  8,
     9, 12, 15, 18, 18, 15, 12,  9,
     9, 12, 15, 18, 18, 15, 12,  9,
     6,  9, 12, 15, 15, 12,  9,  8,
     3,  6,  9, 12, 12,  9,  6,  3,
     0,  3,  6,  9,  9,  6,  3,  0,
});

constexpr SquareTable QueenRows = FromDiagram<int8_t>({
    -15, -5,  5,  5,  5,  5, -5, -15,
    -10, -5,  5,  5,  5,  5, -5, -10,
     -5, -5,  5, 15, 15,  5, -5,  -5,
     -5, -5,  5, 15, 15,  5, -5,  -5,
     -2, -5,  5, 15, 15,  5, -5,  -2,
      0,  5, 10, 10, 10, 10,  5,   0,
      0,  5, 10, 10, 10, 10,  5,   0,
      0,  5,  8,  8,  8,  8,  5,   0,
});

// BuildMaterialValue does not use this board, so a change here reaches only the two published rook
// tables.
constexpr SquareTable RookRows = FromDiagram<int8_t>({
    15, 15, 15, 15, 15, 15, 15, 15,
    30, 30, 30, 30, 30, 30, 30, 30,
    10, 10, 10, 10, 10, 10, 10, 10,
     1,  1,  1,  1,  1,  1,  1,  1,
     1,  1,  1,  1,  1,  1,  1,  1,
     1,  1,  1,  2,  2,  1,  1,  1,
     1,  1,  2,  3,  3,  2,  1,  1,
     2,  2,  5,  6,  6,  5,  2,  2,
});

constexpr SquareTable BishopRows = FromDiagram<int8_t>({
      0, -10,  -5,  -5,  -5,  -5,  -5,   0,
    -10,   5,   0,   0,   0,   0,   5, -10,
      0,   0,   7,   0,   0,   7,   0,   0,
     -5,   0,   5,  10,  10,   5,   0,  -5,
     -5,   0,   5,  10,  10,   5,   0,  -5,
     -5,   0,   5,   0,   0,   5,   0,  -5,
    -10,   6,   0,   0,   0,   0,   6, -10,
      0, -13, -13,  -5,  -5, -13, -13,   0,
});

constexpr SquareTable KnightRows = FromDiagram<int8_t>({
    -45,   0,  0,  0,  0,  0,   0, -45,
    -30,   5,  8,  8,  8,  8,   5, -30,
      0,   5, 19, 24, 24, 19,   5,   0,
    -15,   2, 15, 16, 16, 15,   2, -15,
    -15,   0,  7,  7,  7,  7,   0, -15,
    -15,   0,  2,  1,  1,  2,   0, -15,
    -15,   0,  0,  0,  0,  0,   0, -15,
    -45, -14, -8, -8, -8, -8, -14, -45,
});

// The centre pawns are drawn forward: d2 holds -15 and d4 holds 13, so the double step gains 28.
constexpr SquareTable PawnRows = FromDiagram<int8_t>({
    99, 99, 99,  99,  99, 99, 99, 99,
    15, 18, 26,  30,  30, 26, 18, 15,
    10, 12, 15,  20,  20, 15, 12, 10,
     3,  6, 12,  15,  15, 12,  6,  3,
     2,  5, 10,  13,  13, 10,  5,  2,
     1,  4,  8,   0,   0,  8,  4,  1,
     0,  3,  6, -15, -15,  6,  3,  0,
     0,  0,  0,   0,   0,  0,  0,  0,
});

// Lowest on the a8-h1 diagonal and rising by 10 with each diagonal away from it, except that the
// corners a1 and h8 jump from 80 to 100.
constexpr std::array<uint8_t, 65> DarkCorner = FromDiagram<uint8_t>({
     20,  30,  40,  50,  60,  70,  80, 100,
     30,  20,  30,  40,  50,  60,  70,  80,
     40,  30,  20,  30,  40,  50,  60,  70,
     50,  40,  30,  20,  30,  40,  50,  60,
     60,  50,  40,  30,  20,  30,  40,  50,
     70,  60,  50,  40,  30,  20,  30,  40,
     80,  70,  60,  50,  40,  30,  20,  30,
    100,  80,  70,  60,  50,  40,  30,  20,
});

constexpr std::array<uint8_t, 65> SquareColours() {
  std::array<uint8_t, 65> table{};
  for (int square = 1; square <= 64; ++square)
    table[square] = (FileOf(square) + RankOf(square)) % 2 == 0 ? 1 : 0;  // a1 is dark
  return table;
}

constexpr MaterialTable BuildMaterialValue() {
  MaterialTable value{};
  for (int colour = 0; colour < 2; ++colour) {
    // Returns a table by value, mirrored for black, so a black knight on d3 gets the 24 that a
    // white one gets on d6.
    const auto side = [colour](const SquareTable& table) { return colour == 0 ? table : RankMirror(table); };
    const SquareTable none{};
    // The order must follow the PieceType numbers. King and rook get the zero table; for rooks
    // that leaves a flat 500.
    const SquareTable byType[7] = {none, none, side(QueenRows), none, side(BishopRows), side(KnightRows), side(PawnRows)};
    // Starting at Queen keeps the king's entries at 0. A white pawn on d2 becomes 100 - 15 = 85,
    // as does a black one on d7.
    for (int type = Queen; type <= Pawn; ++type)
      for (int square = 1; square <= 64; ++square)
        value[colour][type][square] = static_cast<int16_t>(PieceValue[type] + byType[type][square]);
  }
  return value;
}

constexpr int UndevelopedBishop = 13;  // bishop slot still on its home square
constexpr int UndevelopedKnight = 10;  // knight slot still on its home square

constexpr HomeCostTable BuildHomeCost() {
  HomeCostTable cost{};
  for (int colour = 0; colour < 2; ++colour)
    for (int square = 1; square <= 64; ++square) {
      // Only the colour's own back rank can cost anything; all other entries keep the zero from
      // the initialisation.
      if (RankOf(square) != (colour == White ? 1 : 8)) continue;
      const int file = FileOf(square);
      const int bishop = file == 3 || file == 6 ? UndevelopedBishop : 0;
      const int knight = file == 2 || file == 7 ? UndevelopedKnight : 0;
      // Both slots of a kind are charged on both home files, since either slot may hold either
      // piece: slot 5 costs 13 on f1 as well as on c1.
      for (int k = FirstBishopSlot; k <= LastBishopSlot; ++k) cost[colour][k][square] = static_cast<int8_t>(bishop);
      for (int k = FirstKnightSlot; k <= LastKnightSlot; ++k) cost[colour][k][square] = static_cast<int8_t>(knight);
    }
  return cost;
}

constexpr KingValueTable BuildKingSquareValue() {
  KingValueTable kings{};
  // The inner order is end game, then middle game, matching the index that KingValueTable
  // documents.
  const SquareTable tables[2][2] = {{KingEnd, KingMid}, {RankMirror(KingEnd), RankMirror(KingMid)}};
  // A white king on g1 in the middle game gets 20000 + 30 = 20030, which still fits int16_t.
  for (int colour = 0; colour < 2; ++colour)
    for (int mid = 0; mid < 2; ++mid)
      for (int square = 1; square <= 64; ++square)
        kings.Value[colour][mid][square] = static_cast<int16_t>(PieceValue[King] + tables[colour][mid][square]);
  return kings;
}

// These checks pin the orientation at compile time: the king pair would fail if files were
// reversed, the bishop pair if ranks were.
static_assert(KingEnd[SquareAt(3, 8)] == 8 && KingEnd[SquareAt(3, 1)] == 6);
static_assert(BishopRows[SquareAt(8, 2)] == -10 && BishopRows[SquareAt(2, 2)] == 6);
static_assert(DarkCorner[1] == 100 && DarkCorner[64] == 100 && DarkCorner[8] == 20);

}  // namespace

const MaterialTable MaterialValue = BuildMaterialValue();
const HomeCostTable HomeCost = BuildHomeCost();

const SquareTable WhiteKingMidTable = KingMid;
const SquareTable WhiteKingEndTable = KingEnd;
const SquareTable WhiteQueenTable = QueenRows;
const SquareTable WhiteRookTable = RookRows;
const SquareTable WhiteBishopTable = BishopRows;
const SquareTable WhiteKnightTable = KnightRows;
const SquareTable WhitePawnTable = PawnRows;

// Values keep their sign, so a higher number is good for black too: g8 (63) reads g1 (7) and gives
// 30.
const SquareTable BlackKingMidTable = RankMirror(KingMid);
const SquareTable BlackKingEndTable = RankMirror(KingEnd);
const SquareTable BlackQueenTable = RankMirror(QueenRows);
const SquareTable BlackRookTable = RankMirror(RookRows);
const SquareTable BlackBishopTable = RankMirror(BishopRows);
const SquareTable BlackKnightTable = RankMirror(KnightRows);
const SquareTable BlackPawnTable = RankMirror(PawnRows);

const std::array<uint8_t, 65> DarkCornerTable = DarkCorner;
// Mirroring the ranks moves the two high corners from a1 and h8 to a8 and h1.
const std::array<uint8_t, 65> LightCornerTable = RankMirror(DarkCorner);
const std::array<uint8_t, 65> SquareColourTable = SquareColours();
const std::array<uint8_t, 9> PassedPawnBonus = {0, 0, 10, 20, 30, 50, 70, 100, 0};
const KingValueTable KingSquareValue = BuildKingSquareValue();

// Recount(): after the board and the piece lists were set up from scratch.
void Position::Recount() {
  // Board and PieceLists are the inputs; everything else set here is cleared first, because the
  // loops only add to it.
  Occupied = 0;
  std::memset(PieceBits, 0, sizeof PieceBits);
  for (int square = 1; square <= 64; ++square) {
    if (TypeOf(Board[square]) != NoPiece) Occupied |= SquareBit(square);
    // Empty squares are recorded too, in row 0. Flags do not affect the row: a black pawn with
    // UnmovedFlag is 128 + 8 + 6 = 142 and lands in row 8 + 6 = 14.
    PieceBits[BitsRow(Board[square])] |= SquareBit(square);
  }
  Terms = EvalTerms{};
  std::memset(SlotOn, 0, sizeof SlotOn);
  for (int colour = 0; colour < 2; ++colour)
    for (int slot = SlotCount; slot >= 1; --slot) {  // the first slot naming a square wins
      const PieceSlot& piece = PieceLists[colour][slot];
      // An empty slot keeps a stale Square, so it must not reach the terms or SlotOn.
      if (piece.Type == NoPiece) continue;
      AddTerms(colour, piece.Type, slot, piece.Square);
      // Slots run downwards, so a later write by a lower slot replaces a higher one. The colour
      // test keeps a slot from claiming a square where the other side's piece stands.
      if (static_cast<int>(Board[piece.Square] > 128) == colour) SlotOn[piece.Square] = static_cast<uint8_t>(slot);
    }
}

}  // inline namespace TARNWICK_NAMESPACE
