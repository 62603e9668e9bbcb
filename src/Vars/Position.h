// Vars: the position record. The command thread sets up the engine's root
// position between searches (SetFEN, then the game's moves); the search thread
// plays moves on the position it is given and goes back by copying a
// PositionSnapshot over it. Tools and tests hold positions of their own.
// Castling, double-step and en-passant rights are flag bits in the board codes
// of the pieces that hold them.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "Arch.h"
#include "Vars/Vars.h"

inline namespace TARNWICK_NAMESPACE {

// Sums over the piece lists that the evaluation would otherwise walk all the
// slots for at every node. SetFEN computes them (Recount) and MakeMove keeps
// them, changing them exactly where it changes a slot.
struct EvalTerms {
  int32_t Material[2];  // by colour: MaterialValue of every piece in a slot
  uint64_t Bits[2][3];  // by colour: the squares of the rooks and the pawns in slots; row 2 is scratch
  uint8_t Pieces[2];    // by colour: occupied slots, the king's included
  int16_t Development[2];  // by colour: HomeCost of the bishop and knight slots
};
constexpr int RookBits = 0;
constexpr int PawnBits = 1;

// The EvalTerms row of each PieceType.
constexpr uint8_t TermBitsRow[7] = {2, 2, 2, RookBits, 2, 2, PawnBits};

// The parts of the position a search node saves and restores, in one block so
// that saving and restoring are one copy each. Aligned, so that every copy
// can move it in whole vectors wherever it lies (see CopySnapshot).
struct alignas(32) PositionSnapshot {
  PositionKey CurrentKey;
  // The occupied squares as bits, kept beside the board by SetFEN and MakeMove
  // so that the attack test finds the first piece on a ray without walking
  // the empty squares before it.
  uint64_t Occupied;
  // The squares of each colour's pieces of each type as bits, kept beside the
  // board like Occupied: row colour * 8 + type (BitsRow of the board code).
  // Empty squares fall in row 0, which nothing reads.
  uint64_t PieceBits[16];
  EvalTerms Terms;
  // The slot (1..16, in the lists of the piece's colour) of the piece on each
  // square; 0 for an empty square or a piece without a slot. Each piece on the
  // board has at most one slot and each slot names its piece's square, so this
  // is the slot MakeMove's slot searches would find.
  uint8_t SlotOn[65];
  Move LastMove;                // the move made last on the search path
  uint8_t EpCountdown[2];       // by colour; the en-passant flags of a double step live two moves
  PieceSlot PieceLists[2][17];  // [colour][slot 1..16]; [.][0] unused
  uint8_t Board[65];            // codes by square 1..64; [0] unused
  uint8_t Side;                 // to move: 0 white, 1 black; MakeMove hands the move over
  // The halfmove clock as the fifty-move rule reads it: plies since the last
  // capture or pawn move. The position command keeps it at most at 100 (the
  // rule's limit) and MakeMove counts it on, so that within a search it stays
  // far below what the byte holds.
  uint8_t RuleClock;
};
// Side and RuleClock fill what was padding: the block the search copies twice
// a node stays this size.
static_assert(sizeof(PositionSnapshot) == 416);

// The fifty-move rule: a position whose halfmove clock has reached this many
// plies is drawn, unless its side to move is checkmated.
constexpr int FiftyMoveLimit = 100;

// The game record since the root position was set up (filled by the position
// command). It counts from 0, as MoveList does; the keys since the last
// irreversible move have a place for every value of their one-byte count.
constexpr int MaxGameMoves = 1024;
constexpr int GameKeyRoom = 256;

// The builds that look for faults (Debug and the sanitizer and fuzz builds:
// CMake defines TARNWICK_CHECK_POSITION) check the whole position after every
// MakeMove and every RestoreSnapshot; release builds compile the checks out.
#ifdef TARNWICK_CHECK_POSITION
constexpr bool CheckPosition = true;
#else
constexpr bool CheckPosition = false;
#endif

// One position: the block a search copies, and the game that led to it.
// Moves (MakeMove, GenerateMoves, IsAttacked), Eval, the searches and the book
// probe take it as their first parameter; SetFEN (Main) sets it up.
struct Position : PositionSnapshot {
  Move GameMoves[MaxGameMoves];           // 0..GameMoveCount-1
  uint16_t GameMoveCount;
  // 0..ReversibleCount-1: the key after each move since the last irreversible
  // one (the last is the current key); none after 256 reversible moves, when
  // the count wraps.
  PositionKey GameKeys[GameKeyRoom];
  uint8_t ReversibleCount;
  bool GameFromStart;                     // the game record begins at the start position, as book lines do
  // The FEN's move counters, carried on by the position command: the
  // halfmove clock (RuleClock's full count) and the number of the move to play.
  uint16_t HalfmoveClock;
  uint16_t MoveNumber;

  // Writes a board code that changes what stands on square, with its PieceBits
  // (Occupied is the caller's). Flag changes alone go straight to the board.
  void PutCode(int square, uint8_t code) {
    const uint64_t bit = SquareBit(square);
    PieceBits[BitsRow(Board[square])] &= ~bit;
    PieceBits[BitsRow(code)] |= bit;
    Board[square] = code;
  }

  // A piece of colour and type in slot k moves from one square to another.
  void MoveTerms(int colour, int type, int k, int from, int to) {
    Terms.Material[colour] += MaterialValue[colour][type][to] - MaterialValue[colour][type][from];
    Terms.Bits[colour][TermBitsRow[type]] ^= SquareBit(from) | SquareBit(to);
    Terms.Development[colour] += HomeCost[colour][k][to] - HomeCost[colour][k][from];
  }

  // A piece of colour and type enters slot k on square, or leaves it.
  void AddTerms(int colour, int type, int k, int square) {
    Terms.Material[colour] += MaterialValue[colour][type][square];
    Terms.Bits[colour][TermBitsRow[type]] |= SquareBit(square);
    ++Terms.Pieces[colour];
    Terms.Development[colour] += HomeCost[colour][k][square];
  }
  void RemoveTerms(int colour, int type, int k, int square) {
    Terms.Material[colour] -= MaterialValue[colour][type][square];
    Terms.Bits[colour][TermBitsRow[type]] &= ~SquareBit(square);
    --Terms.Pieces[colour];
    Terms.Development[colour] -= HomeCost[colour][k][square];
  }

  // Computes what is kept beside the board and the piece lists from them:
  // Occupied, PieceBits, Terms and SlotOn.
  void Recount();

  // The first way in which the position disagrees with itself, as a sentence
  // for a test or a fuzzer to print; empty when it is whole. Whole: each board
  // code is one a piece can have, with only the rights its type and square
  // allow; each used slot names a square holding a piece of its colour and type,
  // a type of the slot's role, and SlotOn names each slot's square back and
  // nothing else; a side's king, while it has one, is its king slot's; Occupied,
  // PieceBits (rows 1..15) and Terms (the scratch row aside) are what
  // Recount would make of the board and the slots; an en-passant flag lives
  // only while the double-stepper's countdown runs; and CurrentKey is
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
  std::string Fault(std::optional<PositionKey> expectedKey = std::nullopt) const;

  // Stops the program with Fault's sentence when the position is not whole.
  void AssertWhole(std::optional<PositionKey> expectedKey = std::nullopt) const;

  // Every node copies the position's block whole, twice: as thirteen aligned
  // 32-byte loads and stores, where GCC makes a memcpy of this size a call to
  // the library's, whose dispatch and size tests took 6% of the bench's time.
  // Loaded whole, then stored: so written, GCC keeps the copy in line in the
  // move loops' restores and calls it for AlphaBeta's snapshot. As one loop of
  // load-store pairs it went in line everywhere, AlphaBeta's snapshot became
  // thirteen variables placed apart, and the bench was 4% slower (paired runs).
  using SnapshotChunk [[gnu::vector_size(32), gnu::may_alias]] = long long;
  static constexpr int SnapshotChunks = sizeof(PositionSnapshot) / sizeof(SnapshotChunk);
  static_assert(sizeof(PositionSnapshot) % sizeof(SnapshotChunk) == 0);
  static void CopySnapshot(PositionSnapshot& to, const PositionSnapshot& from) {
    auto* target = static_cast<SnapshotChunk*>(__builtin_assume_aligned(&to, alignof(PositionSnapshot)));
    const auto* source = static_cast<const SnapshotChunk*>(__builtin_assume_aligned(&from, alignof(PositionSnapshot)));
#ifdef TARNWICK_WASM
    CopyChunks(target, source, std::make_index_sequence<SnapshotChunks>{});
#else
    SnapshotChunk chunks[SnapshotChunks];
#pragma GCC unroll 16
    for (int i = 0; i < SnapshotChunks; ++i) chunks[i] = source[i];
#pragma GCC unroll 16
    for (int i = 0; i < SnapshotChunks; ++i) target[i] = chunks[i];
#endif
  }
#ifdef TARNWICK_WASM
  // WebAssembly: clang makes the loops above one memcpy, and a memcpy of this
  // size memory.copy, which the browser runs as a call out of the module (7%
  // of the bench). Written out without a loop, the copy stays loads and stores.
  template <size_t... I>
  static void CopyChunks(SnapshotChunk* target, const SnapshotChunk* source, std::index_sequence<I...>) {
    const SnapshotChunk chunks[] = {source[I]...};
    ((target[I] = chunks[I]), ...);
  }
#endif

  void TakeSnapshot(PositionSnapshot& s) const { CopySnapshot(s, *this); }

  void RestoreSnapshot(const PositionSnapshot& s) {
    CopySnapshot(*this, s);
    if constexpr (CheckPosition) AssertWhole();
  }
};
static_assert(GameKeyRoom == 1 << (8 * sizeof(Position::ReversibleCount)));

}  // inline namespace TARNWICK_NAMESPACE
