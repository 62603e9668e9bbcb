// Think: move ordering. Every move gets one score, lower first: the hash move,
// then captures and promotions by victim and attacker, the killers, the quiet
// moves by what their piece-square table gains, and last the king's captures.
#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "Arch.h"
#if defined(TARNWICK_AVX512) || defined(TARNWICK_AVX2)
#include <immintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "Hash.h"
#include "Moves/Moves.h"
#include "History.h"
#include "Think/Think.h"

inline namespace TARNWICK_NAMESPACE {

namespace {

constexpr int32_t HashMoveBase = -11700;
constexpr int32_t VictimStep = 900;      // per step down the victim scale, and the recapture bonus
constexpr int32_t KillerScore = 0;
constexpr int32_t QuietBase = 1800;

// The bands FirstInOrder relies on, lowest first. A hash move scores
// HashMoveBase plus its Piece byte. A capture or promotion that neither takes
// a king nor is made by one scores from a pawn taking a queen while promoting
// to one, as a recapture, up to a queen taking a pawn (TacticalScore). A
// quiet move scores QuietBase plus the difference of two table entries.
constexpr int32_t LowestTacticalScore =
    PieceValue[Pawn] - PieceValue[Queen] - PieceValue[Queen] - (6 - Queen) * VictimStep - 2 * VictimStep;
constexpr int32_t HighestTacticalScore = PieceValue[Queen] - PieceValue[Pawn] - VictimStep;
constexpr int32_t LowestQuietScore = QuietBase + INT8_MIN - INT8_MAX;
static_assert(HashMoveBase + UINT8_MAX < LowestTacticalScore, "the hash move stands before every capture");
static_assert(HighestTacticalScore < KillerScore, "captures and promotions stand before the killers");
static_assert(KillerScore < LowestQuietScore, "the killers stand before every quiet move");

// The piece-square tables by which the quiet moves of side are ranked, by
// PieceType (the pawn's table also for an empty slot 0).
struct OrderingTables {
  const SquareTable* ByType[7];
};

OrderingTables OrderingTablesOf(const Position& pos, int side) {
  const bool enemyQueen = pos.PieceLists[1 - side][QueenSlot].Type != 0;
  if (side == White)
    return {{&WhitePawnTable, enemyQueen ? &WhiteKingMidTable : &WhiteKingEndTable, &WhiteQueenTable,
             &WhiteRookTable, &WhiteBishopTable, &WhiteKnightTable, &WhitePawnTable}};
  return {{&BlackPawnTable, enemyQueen ? &BlackKingMidTable : &BlackKingEndTable, &BlackQueenTable, &BlackRookTable,
           &BlackBishopTable, &BlackKnightTable, &BlackPawnTable}};
}

// The score of a capture or promotion: bigger victims (or promotions) first,
// cheaper attackers first, recaptures on the last move's square drawn forward.
// The Piece byte names the type for every tactical kind: the victim's code of a
// capture, the passed pawn's of an en-passant capture, the promotion's type.
int32_t TacticalScore(const Position& pos, const Move& move) {
  const int attacker = TypeOf(pos.Board[move.From]);
  const int victim = TypeOf(move.Piece);
  const int32_t gain = move.Kind == PromotionCapture ? PieceValue[TypeOf(move.Extra)] : 0;
  const int32_t recapture = move.To == pos.LastMove.To ? VictimStep : 0;
  return PieceValue[attacker] - gain - PieceValue[victim] - (6 - victim) * VictimStep - VictimStep - recapture;
}

bool IsKiller(const Move& move, const KillerPair& killers) {
  return (move.From == killers.First.From && move.To == killers.First.To) ||
         (move.From == killers.Second.From && move.To == killers.Second.To);
}

}  // namespace

// OrderMoves(): scores every move of the list, then sorts.
void OrderMoves(const Position& pos, const MoveList& list, int side, const KillerPair& killers, HashMove hashMove,
                MoveOrder& order) {
  ScoreMoves(pos, list, side, killers, hashMove, order);
  if (list.Count > 0) SortMoveOrder(order, 0, list.Count - 1);
  order.PendingCount = 0;
}

static_assert(KillerPlies == MaxPly + 1, "a killer pair for every ply of the main search");

void ScoreMoves(const Position& pos, const MoveList& list, int side, const KillerPair& killers, HashMove hashMove,
                MoveOrder& order) {
  const int count = list.Count;
  order.PendingCount = 0;
  if (count == 0) return;
  const OrderingTables tables = OrderingTablesOf(pos, side);
  for (int k = 0; k < count; ++k) {
    const Move& move = list.Moves[k];
    int32_t score;
    if (move.From == hashMove.From && move.To == hashMove.To) {
      score = move.Piece + HashMoveBase;
    } else if (move.Tactical) {
      score = TacticalScore(pos, move);
    } else if (IsKiller(move, killers)) {
      score = KillerScore;
    } else {
      const SquareTable& table = *tables.ByType[TypeOf(pos.Board[move.From])];
      score = table[move.From] - table[move.To] + QuietBase;
    }
    order.Index[k] = k;
    order.Score[k] = score;
  }
  if (count >= 2) order.Pending[order.PendingCount++] = {0, static_cast<uint8_t>(count - 1)};
}

// ScoreTacticalMoves(): what ScoreMoves gives a list with no hash move and
// nothing but captures and promotions, without the tests that such a list
// never passes.
void ScoreTacticalMoves(const Position& pos, const MoveList& list, MoveOrder& order) {
  const int count = list.Count;
  order.PendingCount = 0;
  for (int k = 0; k < count; ++k) {
    order.Index[k] = k;
    order.Score[k] = TacticalScore(pos, list.Moves[k]);
  }
  if (count >= 2) order.Pending[order.PendingCount++] = {0, static_cast<uint8_t>(count - 1)};
}

// FirstInOrder(): the sorted list is ascending, so a score below all others
// stands first whatever the sort does with ties. The hash move's score lies
// below every other score but a capture of the king, which cannot be on the
// list while the enemy king is not attacked; then come the captures and
// promotions (below KillerScore, the king's own captures aside), the killers,
// and the quiet moves (see the bands above).
bool FirstInOrder(const Position& pos, int side, HashMove hashMove, MoveList& scratch, Move& first) {
  if (MoveCountBound(pos, side) > MaxMoves) return false;  // the list might be cut
  if (IsAttacked(pos, 1 - side, OwnKing)) return false;

  if (hashMove.From != 0) {
    Move moves[MaxPieceMoves];
    const int count = GeneratePieceMoves(pos, side, hashMove.From, moves);
    // Promotions share their squares; the queen, first made, scores lowest.
    for (int i = 0; i < count; ++i)
      if (moves[i].To == hashMove.To) {
        first = moves[i];
        return true;
      }
  }

  // No hash move on the list: the lowest capture or promotion, if it is alone.
  GenerateMoves(pos, side, TacticalOnly, scratch);
  int lowestAt = -1;
  int32_t lowest = 0;
  bool tie = false;
  for (int i = 0; i < scratch.Count; ++i) {
    const int32_t score = TacticalScore(pos, scratch.Moves[i]);
    if (lowestAt >= 0 && score == lowest) tie = true;
    if (lowestAt < 0 || score < lowest) {
      lowestAt = i;
      lowest = score;
      tie = false;
    }
  }
  if (lowestAt < 0 || lowest >= KillerScore || tie) return false;
  first = scratch.Moves[lowestAt];
  return true;
}

namespace {

// SortMoveOrder's two entries: swapped unless the second scores higher (equal
// ones swap too).
constexpr void SortPair(MoveOrder& order, int left, int right) {
  if (!(order.Score[right] > order.Score[left])) {
    std::swap(order.Index[left], order.Index[right]);
    std::swap(order.Score[left], order.Score[right]);
  }
}

// One partition step of SortMoveOrder on left..right: afterwards left..j and
// i..right remain to be sorted, and everything between is in place.
constexpr void Partition(MoveOrder& order, int left, int right, int& i, int& j) {
  i = left;
  j = right;
  const int32_t pivot = order.Score[(left + right) / 2];
  do {
    while (order.Score[i] < pivot) ++i;
    while (order.Score[j] > pivot) --j;
    if (i <= j) {
      std::swap(order.Index[i], order.Index[j]);
      std::swap(order.Score[i], order.Score[j]);
      ++i;
      --j;
    }
  } while (i <= j);
}

// Partition's swaps and result for a range of at most 64 positions, found
// from bit masks instead of scanning loops whose ends the processor cannot
// foresee. Bit t stands for position left + t. The left scan stops at the
// first score at least the pivot, the right scan at the first at most it; a
// swap writes a score at most the pivot at the left stop and one at least the
// pivot at the right stop, so those bits are set as the swap is made. The
// scans never leave the range: each stops at the pivot's score or at a
// position the last swap wrote.
inline void PartitionByMasks(MoveOrder& order, int left, int right, int& i, int& j) {
  const int32_t pivot = order.Score[(left + right) / 2];
  const int32_t* score = &order.Score[left];
  const int n = right - left + 1;
  uint64_t atLeast = 0;
  uint64_t atMost = 0;
#if defined(TARNWICK_AVX512)
  // Sixteen scores a step, compared straight into bit masks.
  const __m512i p = _mm512_set1_epi32(pivot);
  for (int t = 0; t < n; t += 16) {
    const __m512i v = _mm512_loadu_si512(score + t);
    atLeast |= static_cast<uint64_t>(_mm512_cmpge_epi32_mask(v, p)) << t;
    atMost |= static_cast<uint64_t>(_mm512_cmple_epi32_mask(v, p)) << t;
  }
#elif defined(TARNWICK_AVX2)
  // Eight scores a step.
  const __m256i p = _mm256_set1_epi32(pivot);
  for (int t = 0; t < n; t += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(score + t));
    const auto below = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(p, v))));
    const auto above = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(v, p))));
    atLeast |= static_cast<uint64_t>(~below & 0xFF) << t;
    atMost |= static_cast<uint64_t>(~above & 0xFF) << t;
  }
#elif defined(__wasm_simd128__)
  // Sixteen scores a step: four vectors compared, their lanes narrowed to one
  // byte each (a comparison's all-ones or zero survives the saturation), and
  // one byte mask taken of them; the two lane masks of SSE are no cheaper.
  const v128_t p = wasm_i32x4_splat(pivot);
  for (int t = 0; t < n; t += 16) {
    const v128_t v0 = wasm_v128_load(score + t);
    const v128_t v1 = wasm_v128_load(score + t + 4);
    const v128_t v2 = wasm_v128_load(score + t + 8);
    const v128_t v3 = wasm_v128_load(score + t + 12);
    const v128_t below = wasm_i8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(wasm_i32x4_gt(p, v0), wasm_i32x4_gt(p, v1)),
                                                 wasm_i16x8_narrow_i32x4(wasm_i32x4_gt(p, v2), wasm_i32x4_gt(p, v3)));
    const v128_t above = wasm_i8x16_narrow_i16x8(wasm_i16x8_narrow_i32x4(wasm_i32x4_gt(v0, p), wasm_i32x4_gt(v1, p)),
                                                 wasm_i16x8_narrow_i32x4(wasm_i32x4_gt(v2, p), wasm_i32x4_gt(v3, p)));
    atLeast |= static_cast<uint64_t>(~wasm_i8x16_bitmask(below) & 0xFFFF) << t;
    atMost |= static_cast<uint64_t>(~wasm_i8x16_bitmask(above) & 0xFFFF) << t;
  }
#else
  for (int t = 0; t < n; ++t) {
    atLeast |= uint64_t{score[t] >= pivot} << t;
    atMost |= uint64_t{score[t] <= pivot} << t;
  }
#endif
  // The vector steps read whole blocks: bits past the range are cleared.
  const uint64_t inRange = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  atLeast &= inRange;
  atMost &= inRange;
  int a = __builtin_ctzll(atLeast);
  int b = 63 - __builtin_clzll(atMost);
  while (a < b) {
    std::swap(order.Index[left + a], order.Index[left + b]);
    std::swap(order.Score[left + a], order.Score[left + b]);
    atLeast |= uint64_t{1} << b;
    atMost |= uint64_t{1} << a;
    a = __builtin_ctzll(atLeast & (~uint64_t{0} << (a + 1)));
    b = 63 - __builtin_clzll(atMost & ((uint64_t{1} << b) - 1));
  }
  // Both scans stopping on one position swap it with itself and pass it.
  i = left + a + (a == b);
  j = left + b - (a == b);
}

// SortMoveOrder's quicksort, which the small-range tables are built from when
// the program is compiled.
constexpr void QuickSort(MoveOrder& order, int left, int right) {
  if (right == left + 1) {
    // What the partition does with two entries, without its overhead.
    SortPair(order, left, right);
    return;
  }
  int i, j;
  Partition(order, left, right, i, j);
  if (left < j) QuickSort(order, left, j);
  if (i < right) QuickSort(order, i, right);
}

constexpr unsigned Power(unsigned base, int exponent) { return exponent == 0 ? 1 : base * Power(base, exponent - 1); }

// N to the powers 0..N, computed once: the tables below are built at compile
// time, where every step counts against the compiler's limit.
template <int N>
inline constexpr auto Powers = [] {
  std::array<unsigned, N + 1> powers{};
  for (int t = 0; t <= N; ++t) powers[t] = Power(N, t);
  return powers;
}();

// The comparison outcome of the scores at positions left..left+N-1: for each
// position the number of scores below its own, as the digits of a base-N
// number. Equal scores have equal digits and a lower score a lower digit, so
// the key says how every pair compares.
template <int N>
constexpr unsigned ComparisonKey(const int32_t* score) {
  unsigned key = 0;
  for (int a = 0; a < N; ++a)
    for (int b = a + 1; b < N; ++b)
      key += unsigned{score[a] < score[b]} * Powers<N>[b] + unsigned{score[a] > score[b]} * Powers<N>[a];
  return key;
}

// What SortMoveOrder does to a range of three to five positions, by the
// comparison outcome of their scores. The sort decides by comparisons alone, so
// scores that compare alike come out in the same order: the tables are filled
// when the program is compiled, by running the sort on every assignment of the
// scores 0..N-1,
// which takes in every outcome. An entry holds, for each place t, the position
// (0..N-1) its entry comes from, as field t of SourceBits bits, lowest first.
constexpr int SourceBits = 3;
constexpr int SourceMask = (1 << SourceBits) - 1;

template <int N>
struct SmallSortTable {
  using Entry = uint16_t;
  static_assert(N - 1 <= SourceMask && N * SourceBits <= std::numeric_limits<Entry>::digits,
                "every place's source position fits its bits, and every place fits an entry");
  Entry Source[Power(N, N)] = {};

  constexpr SmallSortTable() {
    for (unsigned code = 0; code < Powers<N>[N]; ++code) {
      MoveOrder order{};
      for (int t = 0; t < N; ++t) {
        order.Index[t] = t;
        order.Score[t] = static_cast<int32_t>(code / Powers<N>[t] % N);
      }
      const unsigned key = ComparisonKey<N>(order.Score);
      QuickSort(order, 0, N - 1);
      unsigned source = 0;
      for (int t = 0; t < N; ++t) source |= static_cast<unsigned>(order.Index[t]) << (SourceBits * t);
      Source[key] = static_cast<Entry>(source);
    }
  }

  void Sort(MoveOrder& order, int left) const {
    const unsigned source = Source[ComparisonKey<N>(&order.Score[left])];
    int32_t index[N], score[N];
    for (int t = 0; t < N; ++t) {
      index[t] = order.Index[left + t];
      score[t] = order.Score[left + t];
    }
    for (int t = 0; t < N; ++t) {
      const unsigned from = (source >> (SourceBits * t)) & SourceMask;
      order.Index[left + t] = index[from];
      order.Score[left + t] = score[from];
    }
  }
};

constexpr SmallSortTable<3> SortThree;
constexpr SmallSortTable<4> SortFour;
constexpr SmallSortTable<5> SortFive;

}  // namespace

// SortForNext(): NextInOrder when something is left to sort at or before k.
int SortForNext(MoveOrder& order, int k) {
  while (order.PendingCount > 0) {
    const MoveOrder::Range range = order.Pending[order.PendingCount - 1];
    if (range.Left > k) break;
    --order.PendingCount;
    if (range.Right == range.Left + 1) {
      SortPair(order, range.Left, range.Right);
      break;
    }
    // Short ranges, most of those the partitions leave, go to their place at once.
    if (range.Right == range.Left + 2) {
      SortThree.Sort(order, range.Left);
      break;
    }
    if (range.Right == range.Left + 3) {
      SortFour.Sort(order, range.Left);
      break;
    }
    if (range.Right == range.Left + 4) {
      SortFive.Sort(order, range.Left);
      break;
    }
    int i, j;
    if (range.Right - range.Left < 64)
      PartitionByMasks(order, range.Left, range.Right, i, j);
    else
      Partition(order, range.Left, range.Right, i, j);
    if (i < range.Right) order.Pending[order.PendingCount++] = {static_cast<uint8_t>(i), range.Right};
    if (range.Left < j) order.Pending[order.PendingCount++] = {range.Left, static_cast<uint8_t>(j)};
  }
  return order.Index[k];
}

// SortMoveOrder(): quicksort on positions left..right. Not stable: the order of
// equal scores is what this exact procedure gives, and the search depends on it.
void SortMoveOrder(MoveOrder& order, int left, int right) { QuickSort(order, left, right); }

}  // inline namespace TARNWICK_NAMESPACE
