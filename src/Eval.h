// Eval: the static score of a position.
#pragma once

#include <cstdint>

#include "Arch.h"
#include "Vars/Position.h"

inline namespace TARNWICK_NAMESPACE {

// The score of pos in centipawns from side's point of view (0 white, else
// black), within -Infinity..Infinity. Reads the piece lists, the sums kept
// beside them (EvalTerms) and the board, not the game record.
int32_t Evaluate(const Position& pos, int side);

// Starts loading the pawn-structure entry of pos's pawns into the cache, for
// an evaluation soon after (the search calls it right after a move).
void PrefetchPawnEntry(const Position& pos);

// The doubled, isolated and passed pawn terms of these pawn placements (white's
// and black's pawns in slots, as bits), from white's side. Evaluate keeps them
// in a cache by placement.
int32_t PawnStructure(uint64_t white, uint64_t black);

}  // inline namespace TARNWICK_NAMESPACE
