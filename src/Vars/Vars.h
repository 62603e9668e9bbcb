// Vars: the engine's data model (squares, pieces, moves, lines, scores), the
// book record and the constant tables. The position record is in
// Vars/Position.h. Squares count from 1 (a1) to 64 (h8) and a colour's piece
// slots from 1 to 16, with 0 for none; everything else the engine numbers
// (move lists, lines, the game record, the table, the book) counts from 0.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "Arch.h"

inline namespace TARNWICK_NAMESPACE {

// ---------------------------------------------------------------------------
// Squares: 1 = a1, 8 = h1, 57 = a8, 64 = h8; 0 means no square.

// For squares 1..64 (shifts and masks: these run in every hot loop).
constexpr int RankOf(int square) { return ((square - 1) >> 3) + 1; }
constexpr int FileOf(int square) { return ((square - 1) & 7) + 1; }
constexpr int SquareAt(int rank, int file) { return (rank - 1) * 8 + file; }

// ---------------------------------------------------------------------------
// Piece types and board codes.

enum PieceType : uint8_t { NoPiece = 0, King = 1, Queen = 2, Rook = 3, Bishop = 4, Knight = 5, Pawn = 6 };

constexpr uint8_t UnmovedFlag = 8;   // castling right (king, rook) or double-step right (pawn)
constexpr uint8_t EpLeftFlag = 32;   // may capture en passant toward file - 1
constexpr uint8_t EpRightFlag = 64;  // may capture en passant toward file + 1
constexpr uint8_t BlackFlag = 128;

constexpr int White = 0;
constexpr int Black = 1;

constexpr int TypeOf(uint8_t code) { return code & 7; }
constexpr bool IsBlackCode(uint8_t code) { return code > 128; }

// The letters of the piece types in FEN and in notation, white's in capitals:
// PieceLetter(type, colour); and back, from either case. Any other character
// names NoPiece.
constexpr char PieceLetters[] = " kqrbnp";
constexpr char PieceLetter(int type, int colour) {
  return static_cast<char>(colour == White && type != NoPiece ? PieceLetters[type] - 'a' + 'A' : PieceLetters[type]);
}
constexpr int PieceTypeOfLetter(char letter) {
  const char lower = letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
  for (int type = King; type <= Pawn; ++type)
    if (PieceLetters[type] == lower) return type;
  return NoPiece;
}
// The piece a promotion letter asks for (q, r, b or n in either case), NoPiece for any other.
constexpr int PromotionOfLetter(char letter) {
  const int type = PieceTypeOfLetter(letter);
  return type >= Queen && type <= Knight ? type : NoPiece;
}

struct PieceSlot {
  uint8_t Type;    // PieceType, 0 when the slot is empty (Square is then stale)
  uint8_t Square;
};

// Each colour's pieces sit in slots 1..16, each with a role. SetFEN puts a piece
// in the first free slot of its kind, else in the first free pawn slot; only
// pawns change type (by promotion), so the slots before FirstPawnSlot hold
// nothing but their own kind, which the generator and the evaluation rely on.
constexpr int KingSlot = 1;
constexpr int QueenSlot = 2;       // the evaluation's queen: the king's danger and the middle-game table
constexpr int FirstRookSlot = 3;   // the castling rooks: castling moves only these two, and either
constexpr int LastRookSlot = 4;    // may hold either corner's rook (the first one the FEN names comes first)
constexpr int FirstBishopSlot = 5;  // the bishop pair and the development cost need both bishop slots
constexpr int LastBishopSlot = 6;
constexpr int FirstKnightSlot = 7;
constexpr int LastKnightSlot = 8;
constexpr int FirstPawnSlot = 9;   // 9..16: the pawns, and the pieces beyond the slots of their kind
constexpr int SlotCount = 16;

// ---------------------------------------------------------------------------
// Moves.

enum MoveKind : uint8_t {
  Quiet = 0,
  CastleLong = 1,
  CastleShort = 2,
  Capture = 3,
  DoublePush = 4,
  EnPassant = 5,
  Promotion = 6,
  PromotionCapture = 7,
};
constexpr bool IsPromotionKind(uint8_t kind) { return kind == Promotion || kind == PromotionCapture; }


struct Move {
  uint8_t From;
  uint8_t To;
  uint8_t Kind;
  uint8_t Piece;     // by Kind: mover's code, victim's code or promotion type
  uint8_t Extra;     // by Kind: pawn-to-seventh file, capturer's code or victim's code
  uint8_t Tactical;  // 1 for captures, en passant and promotions
};
static_assert(sizeof(Move) == 6);

constexpr bool SameSquares(const Move& a, const Move& b) { return a.From == b.From && a.To == b.To; }

constexpr int MaxMoves = 255;  // the count is one byte: longer lists are cut there

// The generator writes straight into the list, so the list has room for the
// most moves one side's 16 slots can produce (a king with both castlings and
// fifteen queens: 10 + 15 x 27 = 415) before the count is cut to MaxMoves.
constexpr int MoveListRoom = 416;

struct MoveList {
  Move Moves[MoveListRoom];  // moves 0..Count-1
  uint8_t Count;
};

constexpr int MaxLine = 50;

// A principal variation: moves 0..Length-1. The search plays and stores the
// whole line; its reports show only the first Proved moves, the part that this
// iteration's search established (what follows may be a bound's refutation, a
// null move's reply or moves after a repetition). Complete: the score rests on
// this iteration's own search all along those moves, down to a leaf, a mate, a
// stalemate or a repetition (not on a table answer, a bound or an illegal move).
struct Line {
  Move Moves[MaxLine];
  uint8_t Length;
  uint8_t Proved;
  uint8_t Complete;
};

using PositionKey = uint64_t;

// ---------------------------------------------------------------------------
// Scores: centipawns from the side to move's point of view, inside the full
// window -Infinity..Infinity. Mates count from the root in plies: the side
// checkmated at ply p scores MatedIn(p), its opponent MateIn(p). Any magnitude
// beyond MateScore is a mate.

constexpr int32_t Infinity = 20000;
constexpr int32_t MateScore = 19500;

constexpr int32_t MateIn(int ply) { return Infinity - ply; }
constexpr int32_t MatedIn(int ply) { return ply - Infinity; }
// A move at ply that leaves the own king attacked loses it at the next ply.
constexpr int32_t IllegalMoveScore(int ply) { return MatedIn(ply + 1); }
// The moves to the mate of a mate score, as reports count them: a mate given
// at ply 1 or 2 is one move away.
constexpr int32_t MateMoves(int32_t score) { return (Infinity + 1 - (score < 0 ? -score : score)) / 2; }

static_assert(0 < MateScore && MateScore < Infinity);
static_assert(MateIn(1) == 19999 && MatedIn(0) == -Infinity && IllegalMoveScore(1) == -19998);
static_assert(MateMoves(MateIn(1)) == 1 && MateMoves(MateIn(3)) == 2 && MateMoves(MatedIn(2)) == 1);

// ---------------------------------------------------------------------------
// Squares as bits (square s is bit s - 1), as the position keeps them beside
// its board (Vars/Position.h).

constexpr uint64_t SquareBit(int square) { return uint64_t{1} << (square - 1); }
// The squares of a rank or a file (1..8) as bits.
constexpr uint64_t RankBits(int rank) { return uint64_t{0xFF} << 8 * (rank - 1); }
constexpr uint64_t FileBits(int file) { return uint64_t{0x0101010101010101} << (file - 1); }

// The row of the position's PieceBits for a colour and type, or a board code.
constexpr int BitsRow(int colour, int type) { return colour * 8 + type; }
constexpr int BitsRow(uint8_t code) { return BitsRow(code > 128 ? 1 : 0, TypeOf(code)); }

// PieceValue plus the square-table value the evaluation gives a piece, by
// colour, PieceType and square; 0 for kings, whose table depends on the enemy
// queen and which the evaluation adds itself. Rooks have no table value.
using MaterialTable = std::array<std::array<std::array<int16_t, 65>, 7>, 2>;
extern const MaterialTable MaterialValue;

// What a bishop or knight slot (FirstBishopSlot..LastKnightSlot) costs the evaluation
// while its piece stands on a home square of the slot's kind, by colour, slot
// 1..16 and square; 0 for every other slot and square.
using HomeCostTable = std::array<std::array<std::array<int8_t, 65>, 17>, 2>;
extern const HomeCostTable HomeCost;

// ---------------------------------------------------------------------------
// The opening book: 27,032 lines of up to 50 moves from the start position, each
// move only its two squares; read whole at start-up (Main) and probed before a
// search (Think).

constexpr int BookLineCount = 27032;
constexpr int BookLineMoves = 50;

struct BookLine {
  uint8_t Length;
  uint8_t Moves[BookLineMoves][2];  // From, To
};
static_assert(sizeof(BookLine) == 101);

constexpr const char* BookFileName = "Tarnwick.bok";
constexpr long BookFileSize = static_cast<long>(BookLineCount) * sizeof(BookLine);  // 2,730,232

// One book and the two flags kept for it. The engine holds one and gives it to
// its search; a test or a fuzzer may hold its own.
struct OpeningBook {
  std::unique_ptr<BookLine[]> BookData;  // lines 0..27031 once a book was read; none before
  bool BookEnabled = false;             // the OwnBook option, as far as the book could be read
  bool UseBook = false;                 // the next search asks the book first

  // The lines, none before a book was read.
  std::span<const BookLine> Lines() const {
    return BookData ? std::span<const BookLine>(BookData.get(), BookLineCount) : std::span<const BookLine>();
  }
};

// ---------------------------------------------------------------------------
// Square names in UCI notation, by square 1..64.

extern const std::array<const char*, 65> SquareNames;

// ---------------------------------------------------------------------------
// Evaluation tables (indexed by square 1..64; [0] unused), read by Eval and by move ordering.

using SquareTable = std::array<int8_t, 65>;

constexpr std::array<int16_t, 7> PieceValue = {0, 20000, 900, 500, 300, 300, 100};  // by PieceType

extern const SquareTable WhiteKingMidTable, WhiteKingEndTable, WhiteQueenTable, WhiteRookTable,
    WhiteBishopTable, WhiteKnightTable, WhitePawnTable;
extern const SquareTable BlackKingMidTable, BlackKingEndTable, BlackQueenTable, BlackRookTable,
    BlackBishopTable, BlackKnightTable, BlackPawnTable;
extern const std::array<uint8_t, 65> DarkCornerTable, LightCornerTable, SquareColourTable;
extern const std::array<uint8_t, 9> PassedPawnBonus;  // by relative rank 1..8

// The king's value plus its table value, by colour, table (0 end, 1 middle
// game) and square.
struct KingValueTable {
  int16_t Value[2][2][65];
};
extern const KingValueTable KingSquareValue;

}  // inline namespace TARNWICK_NAMESPACE
