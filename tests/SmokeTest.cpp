/*
 * Checks move generation from the start position: 20 moves, 8902 paths at depth 3.
 */
#include <gtest/gtest.h>

#include "Moves/Moves.h"
#include "TestUtil.h"

TEST(Smoke, StartPositionHasTwentyMoves) {
  ResetEngine();
  EXPECT_EQ(MoveTexts(White).size(), 20u);
  EXPECT_EQ(Perft(Root(), 3, White), 8902u);
}
