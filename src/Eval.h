// Eval: the static score of a position.
#pragma once

#include <cstdint>

#include "Arch.h"
#include "Vars/Position.h"

inline namespace TARNWICK_NAMESPACE {

// The pawn structure changes far more rarely than the rest of the position, so
// its score is kept per pawn placement. An entry names both placements
// exactly, so a hit is always the right one: a cache changes no score, only
// how often PawnStructure runs. Each search has its own (Search::PawnCache);
// any other caller of Evaluate keeps one of its own.
//
// The entry holds white's placement whole and, of the placements' mix (black's
// placement times an odd number, white's times another, the two exclusive-ored:
// a mix that gives black's placement back for a given white's), the bits the
// entry's index does not already say; below them the score, biased to 12 bits.
// 16 bytes: one entry never spans two cache lines.
struct PawnEntry {
  uint64_t White;
  uint64_t MixAndScore;
};
// 8,192 entries (128 KB): the score takes few instructions to compute, and a
// small cache is read back from the processor's caches, where a bigger one
// that misses less often waits on memory more (bench, 24-byte entries: 4,096
// 2% faster than 16,384; 16-byte entries: 8,192 0.6% faster than 4,096).
constexpr int PawnCacheBits = 13;
constexpr int PawnScoreBits = 12;  // the score's field in MixAndScore, biased by half its range
struct PawnCacheTable {
  PawnEntry Entries[1 << PawnCacheBits];
  // An empty entry names all 64 squares' white pawns, which no position has:
  // pawns stand only in a side's eight pawn slots.
  constexpr PawnCacheTable() {
    for (PawnEntry& entry : Entries) entry = PawnEntry{~uint64_t{0}, ~uint64_t{0}};
  }
};

// The score of pos in centipawns from side's point of view (0 white, else
// black), within -Infinity..Infinity. Reads the piece lists, the sums kept
// beside them (EvalTerms) and the board, not the game record; and the pawn
// scores of cache, filling it.
int32_t Evaluate(const Position& pos, int side, PawnCacheTable& cache);

// Starts loading the pawn-structure entry of pos's pawns in cache, for an
// evaluation soon after (the search calls it right after a move).
void PrefetchPawnEntry(const Position& pos, const PawnCacheTable& cache);

// The doubled, isolated and passed pawn terms of these pawn placements (white's
// and black's pawns in slots, as bits), from white's side. Evaluate keeps them
// in its cache by placement.
int32_t PawnStructure(uint64_t white, uint64_t black);

}  // inline namespace TARNWICK_NAMESPACE
