// History: history counters and killer moves, cleared at the start of every search.
#include "History.h"

inline namespace TARNWICK_NAMESPACE {

// AgeHistory(): halves both counters (rounding up) once the tries reach the
// scale, so that the product in Score stays within 32 bits.
void HistoryTable::AgeHistory(int i) {
  if (HistoryTried[i] >= HistoryScale) {
    HistoryGood[i] = (HistoryGood[i] + 1) / 2;
    HistoryTried[i] = (HistoryTried[i] + 1) / 2;
  }
}

// HistoryScore(): the share of tries in which the pair was credited, scaled to 16384.
int32_t HistoryTable::HistoryScore(const Move& move) const {
  const int i = HistoryIndex(move);
  return HistoryGood[i] * HistoryScale / HistoryTried[i];
}

// AddHistoryGood(): the quiet move a node credits: the last legal move it
// tried, which is its best when a cutoff ended the loop, though not always
// otherwise (the search counts it so all the same).
void HistoryTable::AddHistoryGood(const Move& move) {
  if (move.Tactical) return;
  const int i = HistoryIndex(move);
  ++HistoryGood[i];
  ++HistoryTried[i];
  AgeHistory(i);
}

// AddHistoryTried(): a quiet move tried before the best one.
void HistoryTable::AddHistoryTried(const Move& move) {
  if (move.Tactical) return;
  const int i = HistoryIndex(move);
  ++HistoryTried[i];
  AgeHistory(i);
}

// StoreKiller(): a quiet move that caused a cutoff at ply; not entered when it
// shares its from- or to-square with the first killer.
void HistoryTable::StoreKiller(const Move& move, int ply) {
  if (move.Tactical) return;
  KillerPair& killers = Killers[ply];
  if (killers.First.From == move.From || killers.First.To == move.To) return;
  killers.Second = killers.First;
  killers.First = KillerSlot{move.From, move.To};
}

// ClearHistory(): once per search.
void HistoryTable::ClearHistory() {
  for (KillerPair& killers : Killers) killers = KillerPair{};
  for (int i = 0; i < HistoryPairs; ++i) {
    HistoryGood[i] = 1;
    HistoryTried[i] = 1;
  }
}

}  // inline namespace TARNWICK_NAMESPACE
