// Vars: the engine's shared state and its constant tables.
//
// One position lives in the process, in the globals below. The command thread
// sets it up between searches; the search thread plays moves on it in place and
// goes back by copying a PositionSnapshot over it. Castling, double-step and
// en-passant rights are flag bits in the board codes of the pieces that hold them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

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
// The position (written by SetFEN and MakeMove; Side also by the position command).

// Sums over the piece lists that the evaluation would otherwise walk all the
// slots for at every node. SetFEN computes them (RecountPosition) and MakeMove
// keeps them, changing them exactly where it changes a slot.
struct EvalTerms {
  int32_t Material[2];  // by colour: MaterialValue of every piece in a slot
  uint64_t Bits[2][3];  // by colour: the squares of the rooks and the pawns in slots; row 2 is scratch
  uint8_t Pieces[2];    // by colour: occupied slots, the king's included
  int16_t Development[2];  // by colour: HomeCost of the bishop and knight slots
};
constexpr int RookBits = 0;
constexpr int PawnBits = 1;

// The parts of the position a search node saves and restores, in one block so
// that saving and restoring are one copy each.
struct PositionSnapshot {
  PositionKey CurrentKey;
  uint64_t Occupied;
  uint64_t PieceBits[16];
  EvalTerms Terms;
  uint8_t SlotOn[65];
  Move LastMove;
  uint8_t EpCountdown[2];
  PieceSlot PieceLists[2][17];
  uint8_t Board[65];
};

extern PositionSnapshot Position;
inline auto& Board = Position.Board;              // codes by square 1..64; [0] unused
inline auto& PieceLists = Position.PieceLists;    // [colour][slot 1..16]; [.][0] unused
inline auto& EpCountdown = Position.EpCountdown;  // by colour; the en-passant flags of a double step live two moves
inline auto& CurrentKey = Position.CurrentKey;
inline auto& LastMove = Position.LastMove;        // the move made last on the search path
// The occupied squares as bits (square s is bit s - 1), kept beside the board
// by SetFEN and MakeMove so that the attack test finds the first piece on a ray
// without walking the empty squares before it.
inline auto& Occupied = Position.Occupied;
// The squares of each colour's pieces of each type as bits, kept beside the
// board like Occupied: row colour * 8 + type (BitsRow of the board code).
// Empty squares fall in row 0, which nothing reads.
inline auto& PieceBits = Position.PieceBits;
inline auto& Terms = Position.Terms;
// The slot (1..16, in the lists of the piece's colour) of the piece on each
// square; 0 for an empty square or a piece without a slot. Each piece on the
// board has at most one slot and each slot names its piece's square, so this
// is the slot MakeMove's slot searches would find.
inline auto& SlotOn = Position.SlotOn;
extern uint8_t Side;                              // side to move at the root: 0 white, 1 black

constexpr uint64_t SquareBit(int square) { return uint64_t{1} << (square - 1); }
// The squares of a rank or a file (1..8) as bits.
constexpr uint64_t RankBits(int rank) { return uint64_t{0xFF} << 8 * (rank - 1); }
constexpr uint64_t FileBits(int file) { return uint64_t{0x0101010101010101} << (file - 1); }

constexpr int BitsRow(int colour, int type) { return colour * 8 + type; }
constexpr int BitsRow(uint8_t code) { return BitsRow(code > 128 ? 1 : 0, code & 7); }

// Writes a board code that changes what stands on square, with its PieceBits
// (Occupied is the caller's). Flag changes alone go straight to the board.
inline void PutCode(int square, uint8_t code) {
  const uint64_t bit = SquareBit(square);
  PieceBits[BitsRow(Board[square])] &= ~bit;
  PieceBits[BitsRow(code)] |= bit;
  Board[square] = code;
}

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

// The EvalTerms row of each PieceType.
constexpr uint8_t TermBitsRow[7] = {2, 2, 2, RookBits, 2, 2, PawnBits};

// A piece of colour and type in slot k moves from one square to another.
inline void MoveTerms(int colour, int type, int k, int from, int to) {
  Terms.Material[colour] += MaterialValue[colour][type][to] - MaterialValue[colour][type][from];
  Terms.Bits[colour][TermBitsRow[type]] ^= SquareBit(from) | SquareBit(to);
  Terms.Development[colour] += HomeCost[colour][k][to] - HomeCost[colour][k][from];
}

// A piece of colour and type enters slot k on square, or leaves it.
inline void AddTerms(int colour, int type, int k, int square) {
  Terms.Material[colour] += MaterialValue[colour][type][square];
  Terms.Bits[colour][TermBitsRow[type]] |= SquareBit(square);
  ++Terms.Pieces[colour];
  Terms.Development[colour] += HomeCost[colour][k][square];
}
inline void RemoveTerms(int colour, int type, int k, int square) {
  Terms.Material[colour] -= MaterialValue[colour][type][square];
  Terms.Bits[colour][TermBitsRow[type]] &= ~SquareBit(square);
  --Terms.Pieces[colour];
  Terms.Development[colour] -= HomeCost[colour][k][square];
}

// Computes what is kept beside the board and the piece lists from them:
// Occupied, PieceBits, Terms and SlotOn.
void RecountPosition();

// The first way in which the position disagrees with itself, as a sentence
// for a test or a fuzzer to print; empty when it is whole. Whole: each board
// code is one a piece can have, with only the rights its type and square
// allow; each used slot names a square holding a piece of its colour and type,
// a type of the slot's role, and SlotOn names each slot's square back and
// nothing else; a side's king, while it has one, is its king slot's; Occupied,
// PieceBits (rows 1..15) and Terms (the scratch row aside) are what
// RecountPosition would make of the board and the slots; an en-passant flag
// lives only while the double-stepper's countdown runs; and CurrentKey is
// expectedKey when the caller gives one.
//
// The key cannot be recounted from the board. FullKey() is the key of a
// position just set up; MakeMove then changes it only by the mover's key on
// From and To and by ZobristSide (and the search's null move by ZobristSide
// alone). The piece taken stays in the key, a castling rook or a promoted piece
// never enters it, and the squares a move empties or fills keep their
// empty-square keys as they were. So a position's key depends on the path to
// it, and only a caller who knows the path can say what it must be: SetFEN,
// and MakeMove from the key before the move.
std::string PositionFault(std::optional<PositionKey> expectedKey = std::nullopt);

// The builds that look for faults (Debug and the sanitizer and fuzz builds:
// CMake defines TARNWICK_CHECK_POSITION) check the whole position after every
// MakeMove and every RestoreSnapshot; release builds compile the checks out.
#ifdef TARNWICK_CHECK_POSITION
constexpr bool CheckPosition = true;
#else
constexpr bool CheckPosition = false;
#endif

// Stops the program with PositionFault's sentence when the position is not whole.
void AssertPositionWhole(std::optional<PositionKey> expectedKey = std::nullopt);

// Every node copies the position whole, twice.
inline void CopySnapshot(PositionSnapshot& to, const PositionSnapshot& from) {
#ifdef TARNWICK_WASM
  __builtin_memcpy_inline(&to, &from, sizeof(PositionSnapshot));
#else
  std::memcpy(&to, &from, sizeof(PositionSnapshot));
#endif
}

inline void TakeSnapshot(PositionSnapshot& s) { CopySnapshot(s, Position); }

inline void RestoreSnapshot(const PositionSnapshot& s) {
  CopySnapshot(Position, s);
  if constexpr (CheckPosition) AssertPositionWhole();
}

// ---------------------------------------------------------------------------
// The game record since the root position was set up (filled by the position command).

constexpr int MaxGameMoves = 1024;
constexpr int MaxGameKeys = 500;

extern Move GameMoves[MaxGameMoves + 1];        // 1..GameMoveCount
extern uint16_t GameMoveCount;
extern PositionKey GameKeys[MaxGameKeys + 1];  // 1..ReversibleCount (0 after a wrap)
extern uint8_t ReversibleCount;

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

extern BookLine BookData[BookLineCount + 1];  // lines 1..27032
extern bool BookEnabled;                      // the OwnBook option, as far as the book could be read
extern bool UseBook;                          // the next search asks the book first
extern bool GameFromStart;                    // the game record begins at the start position, as book lines do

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
