// The check evasions read off the board against the attack test on the
// position after each move, in every position in check of small trees below
// positions rich in pins, double checks, en passant and promotions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Main.h"
#include "Moves/Moves.h"

namespace {

struct Tally {
  int positionsInCheck = 0;
  int answered = 0;  // moves given Yes or No
};

// Walks the legal tree to depth; in every position where the side to move is
// in check, each generated move's verdict must be what playing it shows.
void Walk(Position& pos, int side, int depth, Tally& tally) {
  if (IsAttacked(pos, side, OwnKing)) {
    ++tally.positionsInCheck;
    const CheckEvasions evasions(pos, side, true);
    MoveList list;
    GenerateMoves(pos, side, AllMoves, list);
    PositionSnapshot before;
    pos.TakeSnapshot(before);
    for (int i = 0; i < list.Count; ++i) {
      const Move& move = list.Moves[i];
      const CheckEvasions::Verdict verdict = evasions.LeavesKingAttacked(move);
      MakeMove(pos, move);
      const bool attacked = IsAttacked(pos, side, OwnKing);
      pos.RestoreSnapshot(before);
      if (verdict == CheckEvasions::Unknown) continue;
      ++tally.answered;
      ASSERT_EQ(verdict == CheckEvasions::Yes, attacked)
          << PositionFEN(pos) << " move " << static_cast<int>(move.From) << "-" << static_cast<int>(move.To);
    }
  }
  if (depth == 0) return;
  VisitLegalMoves(pos, side, [&](const Move&) {
    Walk(pos, 1 - side, depth - 1, tally);
    return !::testing::Test::HasFatalFailure();
  });
}

TEST(CheckEvasions, AgreeWithTheAttackTestAfterEveryMove) {
  const struct {
    const char* fen;
    int depth;
  } cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
      {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3},
      // Double check by knight and bishop; a pinned knight that could take the checker.
      {"4k3/8/5N2/8/1B6/8/8/4K3 b - - 0 1", 2},
      {"4k3/8/8/8/8/2b5/3N4/r3K3 w - - 0 1", 2},
      // Check by a pawn that just made a double step: en passant is left to the board.
      {"8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1", 2},
  };
  Tally tally;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    auto pos = std::make_unique<Position>();
    ASSERT_TRUE(SetFEN(*pos, c.fen));
    Walk(*pos, pos->Side, c.depth, tally);
    if (HasFatalFailure()) return;
  }
  // The walk must have met checks of every kind, and answered most moves there.
  EXPECT_GT(tally.positionsInCheck, 1000);
  EXPECT_GT(tally.answered, 10000);
}

TEST(CheckEvasions, OutOfCheckEveryMoveIsLeftToTheBoard) {
  auto pos = std::make_unique<Position>();
  ASSERT_TRUE(SetFEN(*pos, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
  const CheckEvasions evasions(*pos, White, false);
  MoveList list;
  GenerateMoves(*pos, White, AllMoves, list);
  for (int i = 0; i < list.Count; ++i) EXPECT_EQ(evasions.LeavesKingAttacked(list.Moves[i]), CheckEvasions::Unknown);
}

}  // namespace
