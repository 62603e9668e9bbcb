// Moves: the attack test, asked for every move the search makes (is the own
// king left attacked?), for check and for castling.
#include "Moves/Moves.h"
#include "Rays.h"

inline namespace TARNWICK_NAMESPACE {

using namespace Rays;

// IsAttacked(): the check test. An enemy knight, king or pawn attacks from
// the squares it could step from; a rook, bishop or queen along a ray when it
// is the first piece there. Rays that hold no enemy slider of their kind are
// not looked along.
bool IsAttacked(const Position& pos, int side, int square) {
  if (square == 0) square = pos.PieceLists[side][KingSlot].Square;
  const uint64_t* enemy = &pos.PieceBits[BitsRow(1 - side, NoPiece)];

  if ((LeaperMask[Knight][square] & enemy[Knight]) || (LeaperMask[King][square] & enemy[King]) ||
      (PawnAttackMask[side][square] & enemy[Pawn]))
    return true;

  const uint64_t alongLines = enemy[Rook] | enemy[Queen];
#ifdef TARNWICK_AVX512
  // All eight rays at once: the first piece of a straight ray must be a rook
  // or a queen, of a diagonal one a bishop or a queen.
  const uint64_t alongDiagonals = enemy[Bishop] | enemy[Queen];
  if (!((alongLines & LinesMask[square]) | (alongDiagonals & DiagonalsMask[square]))) return false;
  const __m512i attackers =
      _mm512_mask_blend_epi64(StraightLanes, _mm512_set1_epi64(alongDiagonals), _mm512_set1_epi64(alongLines));
  return _mm512_test_epi64_mask(FirstPieces(pos, square), attackers) != 0;
#else
  if (alongLines & LinesMask[square])
    for (int d : StraightRays)
      if ((RayMask[square][d] & alongLines) && (SquareBit(FirstPiece(pos, square, d)) & alongLines)) return true;

  const uint64_t alongDiagonals = enemy[Bishop] | enemy[Queen];
  if (alongDiagonals & DiagonalsMask[square])
    for (int d : DiagonalRays)
      if ((RayMask[square][d] & alongDiagonals) && (SquareBit(FirstPiece(pos, square, d)) & alongDiagonals))
        return true;
  return false;
#endif
}

}  // inline namespace TARNWICK_NAMESPACE
