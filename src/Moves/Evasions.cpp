// Moves: which moves leave a king in check attacked, read off the board
// before they are played. In check most generated moves do, and the search
// then plays only the others.
#include "Moves/Moves.h"
#include "Rays.h"

inline namespace TARNWICK_NAMESPACE {

using namespace Rays;

namespace {

// The sliders of rows (a colour's PieceBits) that move along ray d.
inline uint64_t SlidersAlong(const uint64_t* rows, int d) {
  return rows[Queen] | (RayIsStraight(d) ? rows[Rook] : rows[Bishop]);
}

}  // namespace

CheckEvasions::CheckEvasions(const Position& pos, int side, bool inCheck) : pos_(pos), side_(side) {
  const PieceSlot& king = pos.PieceLists[side][KingSlot];
  king_ = king.Type == King ? king.Square : 0;
  if (king_ && inCheck) checkers_ = AttackersOf(pos_.Occupied, king_);
}

// AttackersOf(): the other side's pieces that attack square, the board's
// pieces standing on occupied.
uint64_t CheckEvasions::AttackersOf(uint64_t occupied, int square) const {
  const uint64_t* enemy = &pos_.PieceBits[BitsRow(1 - side_, NoPiece)];
  uint64_t attackers = (LeaperMask[Knight][square] & enemy[Knight]) | (LeaperMask[King][square] & enemy[King]) |
                       (PawnAttackMask[side_][square] & enemy[Pawn]);
  const uint64_t alongLines = enemy[Rook] | enemy[Queen];
  const uint64_t alongDiagonals = enemy[Bishop] | enemy[Queen];
  if ((alongLines & LinesMask[square]) | (alongDiagonals & DiagonalsMask[square]))
    for (int d = 0; d < 8; ++d) {
      const uint64_t sliders = RayIsStraight(d) ? alongLines : alongDiagonals;
      if (!(RayMask[square][d] & sliders)) continue;
      const int first = FirstPieceAmong(occupied, square, d);
      if (first) attackers |= SquareBit(first) & sliders;
    }
  return attackers;
}

// Exposes(): from lies on a ray out of king with nothing between them, and the
// first piece beyond it is an enemy slider of that ray.
bool CheckEvasions::Exposes(int king, int from, const uint64_t* sliders) const {
  const int d = RayThrough[king][from];
  if (d < 0 || FirstPiece(pos_, king, d) != from) return false;
  const int beyond = FirstPiece(pos_, from, d);
  return beyond && (SquareBit(beyond) & SlidersAlong(sliders, d));
}

// LeavesKingAttacked(): castling and en passant are left to the position
// after them. A king move is safe when no enemy piece attacks its square once
// the king has left its own (a piece it takes attacks nothing from there).
// Any other move is safe when it takes the one checker or steps between it and
// the king, unless its piece shields the king from another side too.
CheckEvasions::Verdict CheckEvasions::LeavesKingAttacked(const Move& move) const {
  if (!checkers_ || move.Kind == EnPassant || move.Kind == CastleLong || move.Kind == CastleShort) return Unknown;
  const int from = move.From;
  const int to = move.To;
  if (TypeOf(pos_.Board[from]) == King) return AttackersOf(pos_.Occupied & ~SquareBit(from), to) ? Yes : No;
  const uint64_t* enemy = &pos_.PieceBits[BitsRow(1 - side_, NoPiece)];
  if (checkers_ & (checkers_ - 1)) return Yes;  // two checkers: only the king can move
  const int checker = __builtin_ctzll(checkers_) + 1;
  uint64_t answers = checkers_;
  const int d = RayThrough[king_][checker];
  if (d >= 0) answers |= RayMask[king_][d] & ~RayMask[checker][d];
  if (!(answers & SquareBit(to))) return Yes;
  // A piece that shields the king as well may not leave its ray.
  return Exposes(king_, from, enemy) ? Yes : No;
}

}  // inline namespace TARNWICK_NAMESPACE
