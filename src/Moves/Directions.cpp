// Moves: the direction table, and the per-square rays, leaper targets and pawn
// attacks built from it, all computed while compiling.
#include "Moves/Moves.h"
#include "Rays.h"

inline namespace TARNWICK_NAMESPACE {

using namespace Rays;

namespace {

constexpr int AllRays[8] = {0, 1, 2, 3, 4, 5, 6, 7};

constexpr int Abs(int value) { return value < 0 ? -value : value; }

// The queen directions of a sliding piece's own directions, in table order.
constexpr const int* RaysOf(int type) { return type == Rook ? StraightRays : type == Bishop ? DiagonalRays : AllRays; }
constexpr int RayCountOf(int type) { return type == Queen ? 8 : 4; }

constexpr DirectionSet DirectionsOf(bool (*keep)(int, int), int range, int steps) {
  DirectionSet set{};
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
  return set;
}

constexpr std::array<DirectionSet, 6> BuildDirectionTable() {
  std::array<DirectionSet, 6> table{};
  table[King] = DirectionsOf([](int r, int f) { return r != 0 || f != 0; }, 1, 1);
  table[Queen] = DirectionsOf([](int r, int f) { return r != 0 || f != 0; }, 1, 7);
  table[Rook] = DirectionsOf([](int r, int f) { return (r != 0 || f != 0) && Abs(r) != Abs(f); }, 1, 7);
  table[Bishop] = DirectionsOf([](int r, int f) { return (r != 0 || f != 0) && Abs(r) == Abs(f); }, 1, 7);
  table[Knight] = DirectionsOf([](int r, int f) { return Abs(r) + Abs(f) == 3; }, 2, 1);
  return table;
}

}  // namespace

constexpr std::array<DirectionSet, 6> DirectionTable = BuildDirectionTable();

namespace {

// The squares reached from square along direction d of type, walking by rank and
// file so that the board edge ends the ray.
constexpr int WalkRay(int type, int square, int d, uint8_t* out) {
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

// Every table of Rays.h, built together: they derive from one another.
struct RayTables {
  RayBitsTable RayMask{};
  RaySquaresTable RaySquares{};
  std::array<std::array<SliderDirections, 65>, 6> SliderRays{};
  std::array<SquareBitsTable, 6> LeaperMask{};
  SquareBitsTable LinesMask{};
  SquareBitsTable DiagonalsMask{};
  std::array<SquareBitsTable, 2> PawnAttackMask{};
  RayThroughTable RayThrough{};
};

constexpr RayTables BuildRayTables() {
  RayTables t{};
  for (auto& row : t.RayThrough) row.fill(-1);
  for (int square = 1; square <= 64; ++square) {
    uint8_t rayFirst[8] = {};  // each queen ray's first square, 0 when it leaves the board at once
    for (int d = 0; d < 8; ++d) {
      uint8_t ray[8] = {};
      const int length = WalkRay(Queen, square, d, ray);
      for (int k = 0; k < length; ++k) {
        t.RayMask[square][d] |= SquareBit(ray[k]);
        t.RayThrough[square][ray[k]] = static_cast<int8_t>(d);
      }
      rayFirst[d] = ray[0];
      for (int k = 0; k < 8; ++k) t.RaySquares[square][d][k] = ray[k];
    }
    for (int type : {Queen, Rook, Bishop}) {
      SliderDirections& directions = t.SliderRays[type][square];
      for (int i = 0; i < RayCountOf(type); ++i)
        if (rayFirst[RaysOf(type)[i]]) directions.Ray[directions.Count++] = static_cast<uint8_t>(RaysOf(type)[i]);
    }
    for (int d : StraightRays) t.LinesMask[square] |= t.RayMask[square][d];
    for (int d : DiagonalRays) {
      t.DiagonalsMask[square] |= t.RayMask[square][d];
      const int next = rayFirst[d];
      if (next) t.PawnAttackMask[next > square ? White : Black][square] |= SquareBit(next);
    }
    for (int type : {King, Knight}) {
      for (int d = 0; d < DirectionTable[type].Count; ++d) {
        uint8_t ray[8] = {};  // a leaper's ray is one step long
        if (WalkRay(type, square, d, ray)) t.LeaperMask[type][square] |= SquareBit(ray[0]);
      }
    }
  }
  return t;
}

constexpr RayTables Built = BuildRayTables();

}  // namespace

namespace Rays {
constexpr RayBitsTable RayMask = Built.RayMask;
constexpr RaySquaresTable RaySquares = Built.RaySquares;
constexpr std::array<std::array<SliderDirections, 65>, 6> SliderRays = Built.SliderRays;
constexpr std::array<SquareBitsTable, 6> LeaperMask = Built.LeaperMask;
constexpr SquareBitsTable LinesMask = Built.LinesMask;
constexpr SquareBitsTable DiagonalsMask = Built.DiagonalsMask;
constexpr std::array<SquareBitsTable, 2> PawnAttackMask = Built.PawnAttackMask;
constexpr RayThroughTable RayThrough = Built.RayThrough;
}  // namespace Rays

}  // inline namespace TARNWICK_NAMESPACE
