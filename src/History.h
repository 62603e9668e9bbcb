// History: per-search memory of quiet moves, the history counters that decide
// late-move reductions and the killer moves that move ordering ranks early.
#pragma once

#include <cstdint>

#include "Arch.h"
#include "Vars.h"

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

extern int32_t HistoryGood[HistoryPairs];
extern int32_t HistoryTried[HistoryPairs];
extern KillerPair Killers[KillerPlies];

constexpr int HistoryIndex(const Move& move) { return (move.From - 1) + 64 * (move.To - 1); }

int32_t HistoryScore(const Move& move);
void AddHistoryGood(const Move& move);
void AddHistoryTried(const Move& move);
void StoreKiller(const Move& move, int ply);
void ClearHistory();

}  // inline namespace TARNWICK_NAMESPACE
