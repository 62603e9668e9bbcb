// Moves: direction tables, pseudo-legal move generation, the attack test and
// make move, each on the position it is given. There is no unmake: callers
// restore a PositionSnapshot.
#pragma once

#include <array>
#include <cstdint>

#include "Arch.h"
#include "Vars/Vars.h"
#include "Vars/Position.h"

inline namespace TARNWICK_NAMESPACE {

// Rays of the five non-pawn piece types, in the engine's fixed direction order.
struct DirectionSet {
  uint8_t Count;        // directions
  uint8_t Steps[8];     // steps per direction
  int8_t Rank[8][8];    // [direction][step k-1]: k times the unit rank step
  int8_t File[8][8];
};
// By PieceType King..Knight; computed while compiling, as are the per-square
// rays derived from it (Directions.cpp).
extern const std::array<DirectionSet, 6> DirectionTable;

// Lists the pseudo-legal moves of side in pos into list: all of them
// (AllMoves), or only captures, en passant and promotions (TacticalOnly). At
// most 255 are kept.
constexpr bool AllMoves = true;
constexpr bool TacticalOnly = false;
void GenerateMoves(const Position& pos, int side, bool allMoves, MoveList& list);

// The moves GenerateMoves lists for side's piece on from, in the same order
// and form, into out; none when no slot of side stands on from. Not cut at
// 255: see MoveCountBound.
constexpr int MaxPieceMoves = 27;  // a queen in the middle of an empty board
int GeneratePieceMoves(const Position& pos, int side, int from, Move* out);

// At least as many as the pseudo-legal moves side can have here, so that a
// bound up to 255 says GenerateMoves cuts nothing.
int MoveCountBound(const Position& pos, int side);

// Whether square (OwnKing: side's own king) is attacked by the other side's pieces.
constexpr int OwnKing = 0;
bool IsAttacked(const Position& pos, int side, int square);

// After colour's double step to square to: the enemy pawns beside it may take
// en passant, for two moves (MakeMove, and SetFEN from a FEN's en-passant field).
inline void MarkEnPassant(Position& pos, int colour, int to) {
  const int enemy = 1 - colour;
  const auto enemyPawn = [enemy](uint8_t code) {
    return static_cast<int>(code > 128) == enemy && (code & ~(BlackFlag | EpLeftFlag | EpRightFlag)) == Pawn;
  };
  if (FileOf(to) > 1 && enemyPawn(pos.Board[to - 1])) {
    pos.EpCountdown[colour] = 2;
    pos.Board[to - 1] |= EpRightFlag;
  }
  if (FileOf(to) < 8 && enemyPawn(pos.Board[to + 1])) {
    pos.EpCountdown[colour] = 2;
    pos.Board[to + 1] |= EpLeftFlag;
  }
}

// In check, the moves of side that leave its king attacked, read off the
// board before they are played, as the attack test would find them on the
// position after: Yes or No, or Unknown where only that position can tell
// (castling, en passant) and for every move out of check. inCheck says whether
// to look at all; the checkers are then found on the board.
class CheckEvasions {
 public:
  enum Verdict : uint8_t { No, Yes, Unknown };
  CheckEvasions(const Position& pos, int side, bool inCheck);
  Verdict LeavesKingAttacked(const Move& move) const;

 private:
  uint64_t AttackersOf(uint64_t occupied, int square) const;
  // Whether from stands alone between king and a piece of sliders (a colour's
  // PieceBits) that moves along their ray.
  bool Exposes(int king, int from, const uint64_t* sliders) const;

  const Position& pos_;
  int side_;
  int king_;               // side's king's square, 0 without a king
  uint64_t checkers_ = 0;  // the pieces that attack it, when in check
};


// Plays a move on pos and hands the move to the other side (Side); when
// Checked, then asserts the position whole (Position::AssertWhole).
template <bool Checked>
void MakeMoveOf(Position& pos, const Move& move);
extern template void MakeMoveOf<true>(Position& pos, const Move& move);
extern template void MakeMoveOf<false>(Position& pos, const Move& move);

// The same, given the key after the move (KeyAfterMove), which it then need not work out.
template <bool Checked>
void MakeMoveOf(Position& pos, const Move& move, PositionKey key);
extern template void MakeMoveOf<true>(Position& pos, const Move& move, PositionKey key);
extern template void MakeMoveOf<false>(Position& pos, const Move& move, PositionKey key);

// Plays a generated move; the builds that check the position check what it leaves.
inline void MakeMove(Position& pos, const Move& move) { MakeMoveOf<CheckPosition>(pos, move); }
inline void MakeMove(Position& pos, const Move& move, PositionKey key) { MakeMoveOf<CheckPosition>(pos, move, key); }

// MakeMove without that check, for a move that need not be one of the
// position's own: StoreLine plays the unproved part of a line, whose moves may
// come from other branches, for the keys alone; what it leaves need not be
// whole, and StoreLine restores the position after.
inline void MakeMoveUnchecked(Position& pos, const Move& move) { MakeMoveOf<false>(pos, move); }

// The one loop over the legal moves of side outside the search: each move of
// side's generated list, in generation order, that pick accepts is played, and
// when it leaves side's king safe, visit sees it standing on the board (the
// other side to move). pick sees the position before the move. The position is
// restored after each move; the walk stops after the first visit that returns
// false and says whether it went through the whole list.
template <typename Pick, typename Visit>
bool VisitLegalMoves(Position& pos, int side, Pick&& pick, Visit&& visit) {
  MoveList list;
  GenerateMoves(pos, side, AllMoves, list);
  PositionSnapshot snapshot;
  pos.TakeSnapshot(snapshot);
  for (int i = 0; i < list.Count; ++i) {
    const Move& move = list.Moves[i];
    if (!pick(move)) continue;
    MakeMove(pos, move);
    const bool goOn = IsAttacked(pos, side, OwnKing) || visit(move);
    pos.RestoreSnapshot(snapshot);
    if (!goOn) return false;
  }
  return true;
}

template <typename Visit>
bool VisitLegalMoves(Position& pos, int side, Visit&& visit) {
  return VisitLegalMoves(pos, side, [](const Move&) { return true; }, visit);
}

// The legal moves of side, in generation order.
void ListLegalMoves(Position& pos, int side, MoveList& legal);

// The first generated move of side from-to (with that promotion piece, when
// promotion is not 0) that does not leave side's king attacked; false if none.
bool FindLegalMove(Position& pos, int side, int from, int to, int promotion, Move& move);
// The legal move of side that a stored move (of a line or the table) stands for.
bool FindLegalMove(Position& pos, int side, const Move& wanted, Move& move);

// Leaf count of the legal move tree below pos, side to move.
uint64_t Perft(Position& pos, int depth, int side);

}  // inline namespace TARNWICK_NAMESPACE
