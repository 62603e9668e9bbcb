// History: per-search memory of quiet moves, the history counters that decide
// late-move reductions and the killer moves that move ordering ranks early.
// Each search record holds its own table.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Arch.h"
#include "Vars/Vars.h"

inline namespace TARNWICK_NAMESPACE {

constexpr int HistoryScale = 16384;

struct KillerSlot {
  uint8_t From;
  uint8_t To;  // (0, 0): empty
};

struct KillerPair {
  KillerSlot First;
  KillerSlot Second;
};

constexpr int HistoryPairs = 64 * 64;  // one counter per from- and to-square
constexpr int KillerPlies = 51;        // plies 0..50, as deep as the main search goes

constexpr int HistoryIndex(const Move& move) { return (move.From - 1) + 64 * (move.To - 1); }

// The history and killer tables of one search, cleared when it starts.
struct HistoryTable {
  int32_t HistoryGood[HistoryPairs];
  int32_t HistoryTried[HistoryPairs];
  KillerPair Killers[KillerPlies];

  int32_t HistoryScore(const Move& move) const;
  void AddHistoryGood(const Move& move);
  void AddHistoryTried(const Move& move);
  void StoreKiller(const Move& move, int ply);
  void ClearHistory();

  // The killers that ordering reads at ply: quiescence goes deeper than the
  // main search, and shares the deepest pair.
  const KillerPair& KillersAt(int ply) const { return Killers[std::min(ply, KillerPlies - 1)]; }

 private:
  void AgeHistory(int i);
};

}  // inline namespace TARNWICK_NAMESPACE
