// Moves: the direction table, and the per-square rays, leaper targets and pawn
// attacks built from it.
#include <cstdlib>

#include "Moves.h"
#include "Rays.h"

inline namespace TARNWICK_NAMESPACE {

using namespace Rays;

DirectionSet DirectionTable[6];

// Rays.h: all filled by BuildDirectionTables() below.
namespace Rays {
uint64_t RayMask[65][8];
uint8_t RaySquares[65][8][8];
SliderDirections SliderRays[6][65];
uint64_t LeaperMask[6][65];
uint64_t LinesMask[65];
uint64_t DiagonalsMask[65];
uint64_t PawnAttackMask[2][65];
}  // namespace Rays

namespace {

constexpr int AllRays[8] = {0, 1, 2, 3, 4, 5, 6, 7};

uint8_t RayFirst[65][8];  // each queen ray's first square, 0 when it leaves the board at once

// The queen directions of a sliding piece's own directions, in table order.
inline const int* RaysOf(int type) { return type == Rook ? StraightRays : type == Bishop ? DiagonalRays : AllRays; }
inline int RayCountOf(int type) { return type == Queen ? 8 : 4; }

void FillDirections(int type, bool (*keep)(int, int), int range, int steps) {
  DirectionSet& set = DirectionTable[type];
  set = DirectionSet{};
  for (int rankStep = -range; rankStep <= range; ++rankStep)
    for (int fileStep = -range; fileStep <= range; ++fileStep) {
      if (!keep(rankStep, fileStep)) continue;
      const int d = set.Count++;
      set.Steps[d] = static_cast<uint8_t>(steps);
      for (int k = 1; k <= steps; ++k) {
        set.Rank[d][k - 1] = static_cast<int8_t>(k * rankStep);
        set.File[d][k - 1] = static_cast<int8_t>(k * fileStep);
      }
    }
}

// The squares reached from square along direction d of type, walking by rank and
// file so that the board edge ends the ray.
int WalkRay(int type, int square, int d, uint8_t* out) {
  const DirectionSet& set = DirectionTable[type];
  int n = 0;
  for (int k = 1; k <= set.Steps[d]; ++k) {
    const int rank = RankOf(square) + set.Rank[d][k - 1];
    const int file = FileOf(square) + set.File[d][k - 1];
    if (rank < 1 || rank > 8 || file < 1 || file > 8) break;
    out[n++] = static_cast<uint8_t>(SquareAt(rank, file));
  }
  return n;
}

}  // namespace

// BuildDirectionTables(): at start-up and on every hash rebuild.
void BuildDirectionTables() {
  FillDirections(King, [](int r, int f) { return r != 0 || f != 0; }, 1, 1);
  FillDirections(Queen, [](int r, int f) { return r != 0 || f != 0; }, 1, 7);
  FillDirections(Rook, [](int r, int f) { return (r != 0 || f != 0) && std::abs(r) != std::abs(f); }, 1, 7);
  FillDirections(Bishop, [](int r, int f) { return (r != 0 || f != 0) && std::abs(r) == std::abs(f); }, 1, 7);
  FillDirections(Knight, [](int r, int f) { return std::abs(r) + std::abs(f) == 3; }, 2, 1);

  for (int square = 1; square <= 64; ++square) {
    for (int d = 0; d < 8; ++d) {
      uint8_t ray[8] = {};
      const int length = WalkRay(Queen, square, d, ray);
      RayMask[square][d] = 0;
      for (int k = 0; k < length; ++k) RayMask[square][d] |= SquareBit(ray[k]);
      RayFirst[square][d] = ray[0];
      for (int k = 0; k < 8; ++k) RaySquares[square][d][k] = ray[k];
    }
    for (int type : {Queen, Rook, Bishop}) {
      SliderDirections& directions = SliderRays[type][square];
      directions = SliderDirections{};
      for (int i = 0; i < RayCountOf(type); ++i)
        if (RayFirst[square][RaysOf(type)[i]]) directions.Ray[directions.Count++] = static_cast<uint8_t>(RaysOf(type)[i]);
    }
    LinesMask[square] = 0;
    DiagonalsMask[square] = 0;
    PawnAttackMask[White][square] = 0;
    PawnAttackMask[Black][square] = 0;
    for (int d : StraightRays) LinesMask[square] |= RayMask[square][d];
    for (int d : DiagonalRays) {
      DiagonalsMask[square] |= RayMask[square][d];
      const int next = RayFirst[square][d];
      if (next) PawnAttackMask[next > square ? White : Black][square] |= SquareBit(next);
    }
    for (int type : {King, Knight}) {
      LeaperMask[type][square] = 0;
      for (int d = 0; d < DirectionTable[type].Count; ++d) {
        uint8_t ray[8] = {};  // a leaper's ray is one step long
        if (WalkRay(type, square, d, ray)) LeaperMask[type][square] |= SquareBit(ray[0]);
      }
    }
  }
}

}  // inline namespace TARNWICK_NAMESPACE
