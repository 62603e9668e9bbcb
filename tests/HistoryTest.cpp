// History counters and killer moves: the arithmetic of the counters, their
// halving at the scale, and which quiet moves become killers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "History.h"
#include "Vars/Vars.h"

namespace {

// Squares count from 1 (a1) to 64 (h8), rank by rank: g1 is 0 * 8 + 6 + 1 = 7 and f3 is 2 * 8 + 5
// + 1 = 22. No square is 0, which leaves 0 free to mark an empty killer slot.
uint8_t Sq(const char* name) { return static_cast<uint8_t>((name[1] - '1') * 8 + (name[0] - 'a') + 1); }

Move QuietMove(const char* from, const char* to) { return Move{Sq(from), Sq(to), Quiet, 0, 0, 0}; }

class History : public ::testing::Test {
 protected:
  void SetUp() override { H.ClearHistory(); }

  // Compares both slots as text, so a failure names the moves; a slot with both squares 0 reads
  // "-".
  void ExpectKillers(int ply, const char* first, const char* second) const {
    const auto slotText = [](const KillerSlot& slot) {
      if (slot.From == 0 && slot.To == 0) return std::string("-");
      return std::string(SquareNames[slot.From]) + SquareNames[slot.To];
    };
    EXPECT_EQ(slotText(H.Killers[ply].First), first) << "first killer at ply " << ply;
    EXPECT_EQ(slotText(H.Killers[ply].Second), second) << "second killer at ply " << ply;
  }

  HistoryTable H;  // the tables under test, as a search clears them
};

TEST_F(History, ClearingResetsEveryCounterAndKiller) {
  // Dirty values in every counter and slot, so that anything the clearing misses shows below. 4096
  // is 64 from-squares times 64 to-squares.
  for (int i = 0; i < 4096; ++i) {
    H.HistoryGood[i] = 7 + i % 5;
    H.HistoryTried[i] = 900 + i;
  }
  for (auto& pair : H.Killers) pair = KillerPair{{3, 4}, {5, 6}};
  H.ClearHistory();

  for (int from = 1; from <= 64; ++from)
    for (int to = 1; to <= 64; ++to) {
      const Move move{static_cast<uint8_t>(from), static_cast<uint8_t>(to), Quiet, 0, 0, 0};
      // A cleared pair scores the full 16384, not 0: both its counters restart at 1, which also
      // keeps the division by the tries defined.
      ASSERT_EQ(H.HistoryScore(move), 16384) << from << "-" << to;
    }
  for (int ply = 0; ply <= 50; ++ply) ExpectKillers(ply, "-", "-");
}

TEST_F(History, CountsGiveTheShareOfBestMovesScaledTo16384) {
  const Move move = QuietMove("g1", "f3");
  const int i = HistoryIndex(move);
  // From-square first, to-square in steps of 64, both counted from 0 here: 6 + 64 * 21 = 1350.
  EXPECT_EQ(i, (7 - 1) + 64 * (22 - 1));
  H.AddHistoryGood(move);
  H.AddHistoryGood(move);
  H.AddHistoryTried(move);
  H.AddHistoryTried(move);
  // A credit raises both counters, a try only the second. From 1 and 1, two credits give 3 and 3,
  // then two tries give 3 and 5.
  EXPECT_EQ(H.HistoryGood[i], 3);
  EXPECT_EQ(H.HistoryTried[i], 5);
  EXPECT_EQ(H.HistoryScore(move), 9830);  // 3 * 16384 / 5, rounded down

  // A pair credited at every try stays at the full score; other pairs are untouched.
  const Move always = QuietMove("e2", "e4");
  for (int k = 0; k < 10; ++k) H.AddHistoryGood(always);
  EXPECT_EQ(H.HistoryScore(always), 16384);
  // The way back has an index of its own, 21 + 64 * 6 = 405, so the counts of g1f3 don't reach it.
  EXPECT_EQ(H.HistoryScore(QuietMove("f3", "g1")), 16384);
}

TEST_F(History, CountersAreHalvedRoundingUpWhenTheTriesReachTheScale) {
  struct Case {
    const char* what;
    int32_t good, tried;
    bool credit;  // AddHistoryGood, else AddHistoryTried
    int32_t goodAfter, triedAfter;
  };
  // The counter is raised first and halved after: 16383 tries become 16384, which is the scale,
  // and both counters are halved to (n + 1) / 2. So a credit takes good from 100 to 101 and then
  // 51, while 16382 tries only become 16383 and nothing is halved.
  const std::vector<Case> cases = {
      {"a try at 16383", 100, 16383, false, 50, 8192},
      {"a credit at 16383", 100, 16383, true, 51, 8192},
      {"odd good count rounds up", 5, 16383, false, 3, 8192},
      {"a try below the scale", 100, 16382, false, 100, 16383},
      {"credited every time", 16383, 16383, true, 8192, 8192},
  };
  const Move move = QuietMove("b1", "c3");
  const int i = HistoryIndex(move);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    H.HistoryGood[i] = c.good;
    H.HistoryTried[i] = c.tried;
    if (c.credit)
      H.AddHistoryGood(move);
    else
      H.AddHistoryTried(move);
    EXPECT_EQ(H.HistoryGood[i], c.goodAfter);
    EXPECT_EQ(H.HistoryTried[i], c.triedAfter);
    // With good never above tried, this bound keeps good * 16384 within 32 bits: 16383 * 16384 is
    // about 268 million.
    EXPECT_LE(H.HistoryTried[i], 16383);
  }
}

TEST_F(History, TacticalMovesChangeNothing) {
  const std::vector<Move> tactical = {
      {Sq("e4"), Sq("d5"), Capture, 134, 0, 1},
      {Sq("e5"), Sq("d6"), EnPassant, 134, 38, 1},
      {Sq("e7"), Sq("e8"), Promotion, Queen, 0, 1},
      {Sq("e7"), Sq("d8"), PromotionCapture, Knight, 131, 1},
  };
  // Copies of the cleared counters, to compare whole tables: a change at any index would show, not
  // just at those of the four moves.
  std::vector<int32_t> good(H.HistoryGood, H.HistoryGood + 4096), tried(H.HistoryTried, H.HistoryTried + 4096);
  for (const Move& move : tactical) {
    H.AddHistoryGood(move);
    H.AddHistoryTried(move);
    H.StoreKiller(move, 3);
    H.StoreKiller(move, 0);
  }
  EXPECT_EQ(std::vector<int32_t>(H.HistoryGood, H.HistoryGood + 4096), good);
  EXPECT_EQ(std::vector<int32_t>(H.HistoryTried, H.HistoryTried + 4096), tried);
  ExpectKillers(3, "-", "-");
  ExpectKillers(0, "-", "-");
}

// A new killer is compared with the first slot alone. If it shares the from- or the to-square,
// nothing changes; otherwise the first moves to the second slot and the new move takes its place.
TEST_F(History, AKillerSharingASquareWithTheFirstIsNotEntered) {
  struct Case {
    const char* from;
    const char* to;
    const char* first;
    const char* second;
  };
  // Stored one after the other at one ply, starting from first killer g1f3.
  const std::vector<Case> steps = {
      {"g1", "f3", "g1f3", "-"},
      {"g1", "f3", "g1f3", "-"},     // the same move again
      {"g1", "h3", "g1f3", "-"},     // same from-square
      {"d1", "f3", "g1f3", "-"},     // same to-square
      {"b1", "c3", "b1c3", "g1f3"},  // the first moves down
      {"g1", "f3", "g1f3", "b1c3"},  // the second killer is not compared
      {"e2", "e4", "e2e4", "g1f3"},  // the old second is lost
      {"e2", "e3", "e2e4", "g1f3"},
  };
  for (int ply : {0, 7, 50}) {
    H.ClearHistory();
    // The steps build on each other, so their order matters: each row expects the slots left by
    // all rows before it.
    for (const Case& c : steps) {
      SCOPED_TRACE(std::string("ply ") + std::to_string(ply) + ", storing " + c.from + c.to);
      H.StoreKiller(QuietMove(c.from, c.to), ply);
      ExpectKillers(ply, c.first, c.second);
    }
    // Other plies keep their own killers.
    ExpectKillers(ply == 7 ? 8 : 7, "-", "-");
  }
}

TEST_F(History, CastlingAndDoubleStepsAreQuiet) {
  H.StoreKiller(Move{Sq("e1"), Sq("g1"), CastleShort, 0, 0, 0}, 4);
  H.StoreKiller(Move{Sq("d2"), Sq("d4"), DoublePush, 14, 0, 0}, 4);
  // The two moves share no square, so the later one enters and pushes the castling move down.
  ExpectKillers(4, "d2d4", "e1g1");
  const Move castle{Sq("e1"), Sq("c1"), CastleLong, 0, 0, 0};
  H.AddHistoryTried(castle);
  // One try on a cleared pair leaves 1 good of 2 tried: 16384 / 2.
  EXPECT_EQ(H.HistoryScore(castle), 8192);
}

}  // namespace
