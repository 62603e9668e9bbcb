// Moves: the per-square tables that move generation and the attack test read,
// and the first piece along a ray. Internal to Moves: only the files of
// src/Moves/ include this; Directions.cpp computes the tables while compiling.
#pragma once

#include <array>
#include <cstdint>

#include "Arch.h"
#ifdef TARNWICK_AVX512
#include <immintrin.h>
#endif

#include "Vars/Vars.h"
#include "Vars/Position.h"

inline namespace TARNWICK_NAMESPACE {

namespace Rays {

inline constexpr bool RayRises[8] = {false, false, false, false, true, true, true, true};  // toward higher squares
inline constexpr int StraightRays[4] = {1, 3, 4, 6};
inline constexpr int DiagonalRays[4] = {0, 2, 5, 7};
inline constexpr bool RayIsStraight(int d) { return d == 1 || d == 3 || d == 4 || d == 6; }

// The eight queen directions from each square, in table order (the rook's and
// the bishop's are among them, in their own table order): the ray's squares as
// bits and its squares in order. With the occupancy bits they give the first
// piece on a ray at once.
using RayBitsTable = std::array<std::array<uint64_t, 8>, 65>;                    // [square][ray]
using RaySquaresTable = std::array<std::array<std::array<uint8_t, 8>, 8>, 65>;  // [square][ray][step]
extern const RayBitsTable RayMask;
extern const RaySquaresTable RaySquares;  // the ray's squares, nearest first, 0-terminated

// The directions of a queen, rook or bishop on a square that do not leave the
// board at once, as queen direction numbers in the piece's table order.
struct SliderDirections {
  uint8_t Count;
  uint8_t Ray[8];
};
using SquareBitsTable = std::array<uint64_t, 65>;  // a set of squares for each square
extern const std::array<std::array<SliderDirections, 65>, 6> SliderRays;  // [type][square]
extern const std::array<SquareBitsTable, 6> LeaperMask;  // the king's and the knight's targets from each square, as bits
extern const SquareBitsTable LinesMask;                  // the squares along the rook's rays from each square
extern const SquareBitsTable DiagonalsMask;              // the squares along the bishop's rays
// The queen ray from one square that passes through another, -1 when none does.
using RayThroughTable = std::array<std::array<int8_t, 65>, 65>;  // [from][through]
extern const RayThroughTable RayThrough;
// The squares from which an enemy pawn attacks a square, by the side attacked:
// the two diagonal neighbours ahead of it (toward the enemy's start).
extern const std::array<SquareBitsTable, 2> PawnAttackMask;

// The square nearest the start among bits (not empty) of a ray in direction d.
inline int NearestOnRay(uint64_t bits, int d) {
  return RayRises[d] ? __builtin_ctzll(bits) + 1 : 64 - __builtin_clzll(bits);
}

// The square of the first of the occupied squares along direction d from
// square, 0 when none; FirstPiece for the board's own occupancy.
inline int FirstPieceAmong(uint64_t occupied, int square, int d) {
  const uint64_t blockers = RayMask[square][d] & occupied;
  return blockers ? NearestOnRay(blockers, d) : 0;
}
inline int FirstPiece(const Position& pos, int square, int d) { return FirstPieceAmong(pos.Occupied, square, d); }

#ifdef TARNWICK_AVX512
// The queen rays as lanes of one vector, in table order: the straight ones, the
// diagonal ones and those that run toward higher squares.
inline constexpr __mmask8 StraightLanes = 0x5A;  // rays 1, 3, 4, 6
inline constexpr __mmask8 DiagonalLanes = 0xA5;  // rays 0, 2, 5, 7
inline constexpr __mmask8 RisingLanes = 0xF0;    // rays 4..7

// The first piece along each of the eight rays from square, as its bit in the
// ray's lane (0 for a ray without one): FirstPiece for all rays at once.
inline __m512i FirstPieces(const Position& pos, int square) {
  const __m512i blockers = _mm512_and_si512(_mm512_loadu_si512(RayMask[square].data()), _mm512_set1_epi64(pos.Occupied));
  const __m512i lowest = _mm512_and_si512(blockers, _mm512_sub_epi64(_mm512_setzero_si512(), blockers));
  // The highest bit from the leading zeros; for an empty ray the shift count
  // wraps past 63 and the result is 0.
  const __m512i top = _mm512_sub_epi64(_mm512_set1_epi64(63), _mm512_lzcnt_epi64(blockers));
  // The shift with every lane masked in is the plain one; its zero pass-through
  // stands in for the undefined vector of _mm512_sllv_epi64, which GCC 12
  // takes for an uninitialised read at -O2 (-Wmaybe-uninitialized).
  const __m512i highest = _mm512_maskz_sllv_epi64(0xFF, _mm512_set1_epi64(1), top);
  return _mm512_mask_blend_epi64(RisingLanes, highest, lowest);
}
#endif

// The squares of side's pieces in pos.
inline uint64_t PiecesOf(const Position& pos, int side) {
  const uint64_t* rows = &pos.PieceBits[BitsRow(side, NoPiece)];
  return rows[King] | rows[Queen] | rows[Rook] | rows[Bishop] | rows[Knight] | rows[Pawn];
}

}  // namespace Rays

}  // inline namespace TARNWICK_NAMESPACE
