// The searches: quiescence bounds, leaves, mate and stalemate, repetitions,
// table cutoffs, the bookkeeping of a cutoff, the root's window re-searches and
// reports, and the Line routines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Eval.h"
#include "Hash.h"
#include "History.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Think/Think.h"
#include "Util.h"

namespace {

uint8_t Sq(const std::string& name) { return static_cast<uint8_t>((name[1] - '1') * 8 + (name[0] - 'a') + 1); }

// The value of a move for the mover at the root, by a full-window quiescence
// search of the position after it (a depth-1 search of a move without check).
int32_t QuiesceAfter(Search& S, const Move& move, int side, int32_t alpha = -Infinity, int32_t beta = Infinity) {
  PositionSnapshot snapshot;
  S.Pos.TakeSnapshot(snapshot);
  MakeMove(S.Pos, move);
  S.Pos.LastMove = move;
  EXPECT_FALSE(IsAttacked(S.Pos, 1 - side, OwnKing)) << "the move gives check";
  const int32_t value = -S.Quiesce(-beta, -alpha, 1);
  S.Pos.RestoreSnapshot(snapshot);
  return value;
}

PositionKey KeyAfter(Search& S, const std::string& text) {
  PositionSnapshot snapshot;
  S.Pos.TakeSnapshot(snapshot);
  MakeMove(S.Pos, FindMove(S.Pos, text));
  const PositionKey key = S.Pos.CurrentKey;
  S.Pos.RestoreSnapshot(snapshot);
  return key;
}

// The moves of side in search order at ply, with the given hash move.
std::vector<Move> SearchOrder(Search& S, int side, int ply, const Move& hashMove = Move{}) {
  MoveList list;
  GenerateMoves(S.Pos, side, AllMoves, list);
  MoveOrder order;
  OrderMoves(S.Pos, list, side, S.History.KillersAt(ply), {hashMove.From, hashMove.To}, order);
  std::vector<Move> moves;
  for (int k = 0; k < list.Count; ++k) moves.push_back(list.Moves[order.Index[k]]);
  return moves;
}

// "cp N" or "mate N" of a report line, empty when there is none.
std::string ScoreOfReport(const std::string& line) {
  const size_t from = line.find(" score ");
  const size_t to = line.find(" pv ");
  return from == std::string::npos || to == std::string::npos || to < from ? "" : line.substr(from + 7, to - from - 7);
}

class Searches : public ::testing::Test {
 private:
  std::unique_ptr<Search> own_;

 protected:
  void SetUp() override { Reset("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"); }

  // A fresh search record of the position, its history cleared as a search
  // clears it, in the first iteration.
  void Reset(const std::string& fen) {
    ResetEngine(fen);
    own_ = std::make_unique<Search>();
    S().Table = &TestEngine().Table;
    std::string why;
    ASSERT_TRUE(SetFEN(S().Pos, fen, &why)) << why;
    S().History.ClearHistory();
    S().IterationDepth = 1;
    S().SearchStart = ClockMs();
  }

  Search& S() { return *own_; }

  // Writes an entry for the current position straight into the table.
  void PutEntry(uint8_t depth, int32_t score, uint8_t bound, const Move& move) {
    TestEngine().Table.Entry(TestEngine().Table.HashIndex(S().Pos.CurrentKey)) = HashEntry{S().Pos.CurrentKey, depth, score, bound, move.From, move.To};
  }
};

// ---------------------------------------------------------------------------
// Quiescence.

TEST_F(Searches, QuiesceStandsPatWithinItsBounds) {
  struct Case {
    const char* what;
    const char* fen;
    int side;
    int32_t alphaOffset, betaOffset;  // window around the static evaluation
    bool fullAlpha, fullBeta;         // or the full window's bound
    int32_t resultOffset;             // expected result minus the evaluation
  };
  const std::vector<Case> cases = {
      {"quiet, full window", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", White, 0, 0, true, true, 0},
      {"quiet, black", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", Black, 0, 0, true, true, 0},
      {"quiet, alpha above", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", White, 50, 0, false, true, 50},
      {"evaluation at beta", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", White, -100, 0, false, false, 0},
      {"evaluation above beta", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", White, -100, -10, false, false, 0},
      // A capture is there but the evaluation already reaches beta.
      {"capture not needed", "4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", White, -100, -10, false, false, 0},
      // In check by the rook, no capture: no evasions, the evaluation stands.
      {"in check", "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", White, 0, 0, true, true, 0},
      // The only capture (the pinned knight's) exposes the king and is not searched.
      {"pinned capturer", "4k3/8/8/8/1b6/5p2/3N4/4K3 w - - 0 1", White, 0, 0, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    Reset(c.fen);
    const int32_t eval = Evaluate(S().Pos, c.side);
    const int32_t alpha = c.fullAlpha ? -Infinity : eval + c.alphaOffset;
    const int32_t beta = c.fullBeta ? Infinity : eval + c.betaOffset;
    EXPECT_EQ(S().Quiesce(alpha, beta, 3), eval + c.resultOffset);
    EXPECT_EQ(S().NodeCount, 1) << "no move may be searched";
    EXPECT_EQ(S().SelDepth, 3);
  }
}

TEST_F(Searches, QuiesceTakesAWinningCaptureEvenAfterAStop) {
  // Without the pin the knight's capture is searched: one more node.
  Reset("4k3/8/8/8/8/5p2/3N4/4K3 w - - 0 1");
  S().Quiesce(-Infinity, Infinity, 1);
  EXPECT_EQ(S().NodeCount, 2);

  // The pawn takes the queen; black has nothing to take back.
  Reset("4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1");
  const int32_t before = Evaluate(S().Pos, White);
  const int32_t after = QuiesceAfter(S(), FindMove(S().Pos, "e4d5"), White);
  ASSERT_GT(after, before);
  S().NodeCount = 0;
  EXPECT_EQ(S().Quiesce(-Infinity, Infinity, 1), after);
  EXPECT_EQ(S().NodeCount, 2);

  // The stop flag does not cut a capture sequence short.
  S().NodeCount = 0;
  S().StopFlag = 1;
  EXPECT_EQ(S().Quiesce(-Infinity, Infinity, 1), after);
  EXPECT_EQ(S().NodeCount, 2);
}

TEST_F(Searches, QuiesceLeavesThePositionAsItFoundIt) {
  Reset("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  S().Pos.LastMove = Move{Sq("f1"), Sq("c4"), Quiet, 4, 0, 0};
  const Move lastMove = S().Pos.LastMove;
  PositionSnapshot before;
  S().Pos.TakeSnapshot(before);
  const int32_t result = S().Quiesce(-30, 30, 2);
  EXPECT_GE(result, -30);
  EXPECT_GT(S().NodeCount, 2);
  EXPECT_EQ(S().Pos.CurrentKey, before.CurrentKey);
  EXPECT_EQ(std::memcmp(S().Pos.Board, before.Board, sizeof S().Pos.Board), 0);
  EXPECT_EQ(std::memcmp(S().Pos.PieceLists, before.PieceLists, sizeof S().Pos.PieceLists), 0);
  EXPECT_EQ(std::memcmp(&S().Pos.LastMove, &lastMove, sizeof S().Pos.LastMove), 0);
}

// ---------------------------------------------------------------------------
// Alpha-beta: leaves, mates, repetitions, the table, cutoffs.

TEST_F(Searches, LeavesAreQuiescenceOrTheEvaluationAndCountNoNode) {
  const char* fen = "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";
  struct Case {
    int depth, ply;
    bool woForce;
  };
  for (const Case c : {Case{0, 1, false}, Case{3, 51, false}, Case{0, 1, true}, Case{5, 51, true}}) {
    SCOPED_TRACE("depth " + std::to_string(c.depth) + " ply " + std::to_string(c.ply) +
                 (c.woForce ? " woforce" : ""));
    Reset(fen);
    const int32_t quiesce = S().Quiesce(-50, 50, c.ply);
    const int32_t quiesceNodes = S().NodeCount;
    S().NodeCount = 0;
    S().WoForce = c.woForce ? 1 : 0;
    Line line{};
    line.Length = 7;  // a leaf leaves the line alone
    const int32_t result = S().AlphaBeta(-50, 50, c.depth, c.ply, line, {.Pv = true});
    EXPECT_EQ(line.Length, 7);
    if (c.woForce) {
      EXPECT_EQ(result, Evaluate(S().Pos, White));
      EXPECT_EQ(S().NodeCount, 0);
    } else {
      EXPECT_EQ(result, quiesce);
      EXPECT_EQ(S().NodeCount, quiesceNodes);
    }
  }
}

TEST_F(Searches, MateAndStalemateScoresStayOutOfTheTable) {
  struct Case {
    const char* what;
    const char* fen;
    int side, inCheck, depth, ply;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"black mated at ply 3", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", Black, 1, 1, 3, 3 - 20000},
      {"black mated at ply 1, depth 4", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", Black, 1, 4, 1, 1 - 20000},
      {"white mated at ply 2", "6k1/8/8/8/8/8/5PPP/r5K1 w - - 0 1", White, 1, 2, 2, 2 - 20000},
      {"black stalemated", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", Black, 0, 3, 2, 0},
      // White mates at once: 20000 - 2 from ply 1, with the checking move extended.
      {"white mates in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", White, 0, 2, 1, 19998},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset(c.fen);
    const PositionKey key = S().Pos.CurrentKey;
    Line line{};
    EXPECT_EQ(S().AlphaBeta(-Infinity, Infinity, c.depth, c.ply, line, {.Pv = true, .InCheck = c.inCheck != 0}), c.expected);
    EXPECT_EQ(S().Pos.CurrentKey, key);
    EXPECT_EQ(TestEngine().Table.ProbeHash(S().Pos.CurrentKey), nullptr) << "a mate or stalemate result was stored";
  }
}

TEST_F(Searches, RepetitionCountsPathAndGameKeysTwice) {
  const PositionKey k = 0x1234'5678'9abc'def0ULL;
  struct Case {
    const char* what;
    int ply;
    std::vector<int> pathPlies;  // S().PathKeys[j] := k
    int gameCount;               // GameKeys[0..gameCount-1] := other keys, with k at the listed entries
    std::vector<int> gameEntries;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"twice in the game", 1, {}, 3, {0, 2}, true},
      {"once in the game", 1, {}, 3, {1}, false},
      {"beyond the reversible count", 1, {}, 2, {0, 2}, false},
      {"twice on the path", 4, {1, 2}, 0, {}, true},
      {"path and game", 6, {3}, 2, {1}, true},
      {"path below ply 4 is not looked at", 3, {1}, 1, {0}, false},
      {"ply - 1 and ply 0 are never compared", 5, {0, 4}, 0, {}, false},
      {"ply - 1 is skipped", 5, {3, 4}, 0, {}, false},
      {"ply - 2 and the game", 5, {3}, 1, {0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(std::begin(S().PathKeys), std::end(S().PathKeys), PositionKey{0});
    for (int j : c.pathPlies) S().PathKeys[j] = k;
    for (int i = 0; i < 10; ++i) S().Pos.GameKeys[i] = 1000 + i;
    for (int i : c.gameEntries) S().Pos.GameKeys[i] = k;
    S().Pos.ReversibleCount = static_cast<uint8_t>(c.gameCount);
    EXPECT_EQ(S().IsRepetition(c.ply, k), c.expected);
  }
}

TEST_F(Searches, ARepeatingMoveScoresZeroWithoutSearch) {
  // White is a queen down: every move loses except one that repeats.
  const char* fen = "3qk3/8/8/8/8/8/8/4K3 w - - 0 1";
  Reset(fen);
  Move repeating{};
  for (const Move& m : SearchOrder(S(), White, 1)) {
    PositionSnapshot snapshot;
    S().Pos.TakeSnapshot(snapshot);
    MakeMove(S().Pos, m);
    if (!IsAttacked(S().Pos, White, OwnKing)) repeating = m;  // the last legal move of the order
    S().Pos.RestoreSnapshot(snapshot);
  }
  ASSERT_NE(repeating.From, 0);
  const PositionKey key = KeyAfter(S(), MoveText(repeating, true));

  struct Case {
    const char* what;
    int ply, nullSearch;
    std::vector<int> pathPlies;
    int gameCount;
    bool repeats;
  };
  const std::vector<Case> cases = {
      {"twice in the game", 1, 0, {}, 2, true},
      {"twice on the path", 4, 0, {1, 2}, 0, true},
      {"ply - 1 is not compared", 4, 0, {2, 3}, 0, false},
      {"the null-move search makes no test", 4, 1, {1, 2}, 0, false},
      {"only once", 1, 0, {}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset(fen);
    S().WoForce = 1;
    for (int j : c.pathPlies) S().PathKeys[j] = key;
    for (int i = 0; i < c.gameCount; ++i) S().Pos.GameKeys[i] = key;
    S().Pos.ReversibleCount = static_cast<uint8_t>(c.gameCount);
    Line line{};
    const int32_t result = S().AlphaBeta(-Infinity, Infinity, 1, c.ply, line, {.Pv = true, .AfterNullMove = c.nullSearch != 0});
    ASSERT_GE(line.Length, 1);
    if (c.repeats) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(MoveText(line.Moves[0], true), MoveText(repeating, true));
    } else {
      EXPECT_LT(result, -500);
    }
  }
}

TEST_F(Searches, TableScoresCutOffOnlyOffThePrincipalVariationFromPly2) {
  const char* fen = "4k3/8/8/8/8/8/8/R3K3 w - - 0 1";
  Reset(fen);
  // The hash move: the move the ordering would try last.
  const Move hashMove = SearchOrder(S(), White, 4).back();
  const Move firstMove = SearchOrder(S(), White, 4).front();
  ASSERT_FALSE(SameSquares(hashMove, firstMove));

  struct Case {
    const char* what;
    uint8_t entryDepth;
    uint8_t bound;
    int32_t stored;
    int depth, ply, pvNode;
    int32_t alpha, beta;
    bool cutoff;
    int32_t expected;  // when cut off
  };
  const std::vector<Case> cases = {
      {"lower bound above beta", 5, BoundLower, 120, 5, 4, 0, 99, 100, true, 120},
      {"deeper entry", 5, BoundLower, 120, 1, 2, 0, 99, 100, true, 120},
      {"exact, whatever the window", 3, BoundExact, 300, 3, 4, 0, 99, 100, true, 300},
      {"upper bound below alpha", 3, BoundUpper, 50, 3, 4, 0, 99, 100, true, 50},
      {"stored mate read at ply 6", 5, BoundExact, 20000, 5, 6, 0, 99, 100, true, 19993},
      {"stored mated read at ply 6", 5, BoundExact, -20000, 5, 6, 0, 99, 100, true, -19993},
      {"stored mate as lower bound", 5, BoundLower, 20000, 5, 6, 0, 99, 100, true, 19993},
      // A mate with its distance counts from the entry's own position.
      {"line's mate read at ply 6", 5, BoundExact, 19990, 5, 6, 0, 99, 100, true, 19984},
      {"line's mated read at ply 6", 5, BoundExact, -19990, 5, 6, 0, 99, 100, true, -19984},
      // No cutoff: the entry only gives the move to try first, which then
      // reaches beta at once in this window.
      {"principal variation", 5, BoundLower, 120, 1, 4, 1, -20000, -19000, false, 0},
      {"ply 1", 5, BoundLower, 120, 1, 1, 0, -20000, -19000, false, 0},
      {"shallower entry", 1, BoundLower, 120, 2, 4, 0, -20000, -19000, false, 0},
      {"lower bound below beta", 5, BoundLower, -19100, 1, 4, 0, -20000, -19000, false, 0},
      {"upper bound above alpha", 5, BoundUpper, 120, 1, 4, 0, -20000, -19000, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset(fen);
    S().WoForce = 1;
    PutEntry(c.entryDepth, c.stored, c.bound, hashMove);
    Line line{};
    const int32_t result = S().AlphaBeta(c.alpha, c.beta, c.depth, c.ply, line, {.Pv = c.pvNode != 0});
    if (c.cutoff) {
      EXPECT_EQ(result, c.expected);
      EXPECT_EQ(S().NodeCount, 1);
      EXPECT_EQ(line.Length, 0);
    } else {
      ASSERT_GE(line.Length, 1);
      EXPECT_EQ(MoveText(line.Moves[0], true), MoveText(hashMove, true));
      EXPECT_GE(result, c.beta);
    }
  }
}

TEST_F(Searches, ACutoffCreditsHistoryAndKillers) {
  // Quiet moves only and none gives check, so with leaves taking the static
  // evaluation every move is worth exactly the evaluation after it.
  Reset("7k/8/8/8/8/8/PPPP4/K7 w - - 0 1");
  S().WoForce = 1;
  const int ply = 3;
  const std::vector<Move> moves = SearchOrder(S(), White, ply);
  std::vector<int32_t> values;
  for (const Move& m : moves) {
    PositionSnapshot snapshot;
    S().Pos.TakeSnapshot(snapshot);
    MakeMove(S().Pos, m);
    ASSERT_FALSE(IsAttacked(S().Pos, Black, OwnKing));
    ASSERT_FALSE(IsAttacked(S().Pos, White, OwnKing));
    values.push_back(-Evaluate(S().Pos, Black));
    S().Pos.RestoreSnapshot(snapshot);
  }
  const auto valueOf = [&](const Move& m) {
    for (size_t i = 0; i < moves.size(); ++i)
      if (SameSquares(moves[i], m)) return values[i];
    return int32_t{0};
  };
  // Three of the moves worth less than the best go first (hash move and
  // killers); the first move worth the best value then cuts off with beta there.
  const int32_t best = *std::max_element(values.begin(), values.end());
  std::vector<Move> weaker;
  for (size_t i = 0; i < moves.size(); ++i)
    if (values[i] < best) weaker.push_back(moves[i]);
  ASSERT_GE(weaker.size(), 3u);
  const Move hashMove = weaker[0], killerA = weaker[1], killerB = weaker[2];

  S().History.ClearHistory();
  S().History.Killers[ply] = KillerPair{{killerA.From, killerA.To}, {killerB.From, killerB.To}};
  PutEntry(1, 77, BoundUpper, hashMove);
  const std::vector<Move> order = SearchOrder(S(), White, ply, hashMove);
  size_t cut = 0;
  while (valueOf(order[cut]) < best) ++cut;
  ASSERT_GE(cut, 3u);
  const Move cutter = order[cut];

  Line line{};
  const int32_t result = S().AlphaBeta(-20000, best, 1, ply, line, {.Pv = true});
  EXPECT_EQ(result, best);
  ASSERT_GE(line.Length, 1);
  EXPECT_TRUE(SameSquares(line.Moves[0], cutter));

  // Every move tried before the cutoff counts as tried, the cutoff move as good.
  for (size_t i = 0; i < order.size(); ++i) {
    const int g = S().History.HistoryGood[HistoryIndex(order[i])], t = S().History.HistoryTried[HistoryIndex(order[i])];
    SCOPED_TRACE(MoveText(order[i], true));
    EXPECT_EQ(g, i == cut ? 2 : 1);
    EXPECT_EQ(t, i <= cut ? 2 : 1);
  }
  const bool sharesSquare = cutter.From == killerA.From || cutter.To == killerA.To;
  const Move expectedFirst = sharesSquare ? killerA : cutter;
  EXPECT_EQ(S().History.Killers[ply].First.From, expectedFirst.From);
  EXPECT_EQ(S().History.Killers[ply].First.To, expectedFirst.To);

  // The node's result is stored as a lower bound with the cutoff move.
  const HashEntry* entry = TestEngine().Table.ProbeHash(S().Pos.CurrentKey);
  if (best != 0) {
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Depth, 1);
    EXPECT_EQ(entry->Score, best);
    EXPECT_EQ(entry->Bound, BoundLower);
    EXPECT_EQ(entry->BestFrom, cutter.From);
    EXPECT_EQ(entry->BestTo, cutter.To);
  }
}

TEST_F(Searches, AStopAtEntryReturnsBetaAndLeavesTheLine) {
  Reset("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
  S().StopFlag = 1;
  Line line{};
  EXPECT_EQ(S().AlphaBeta(-70, 30, 4, 2, line, {}), 30);
  EXPECT_EQ(line.Length, 0);
  S().RootLine.Length = 0;
  CapturedOutput out;
  EXPECT_EQ(S().RootSearch(-70, 30, 4, false), 30);
  EXPECT_TRUE(out.Lines().empty());
  EXPECT_EQ(S().RootLine.Length, 0);
  EXPECT_EQ(S().PartialIterationUsable, 0);
}

// ---------------------------------------------------------------------------
// The root.

TEST_F(Searches, RootReSearchesAFirstMoveThatFailsLow) {
  // The queen takes a pawn that is defended: the first move in the order, and a
  // bad one. In a window just above its value the first search only learns a
  // bound; the re-search opened downward gives the true value, which is reported.
  Reset("4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1");
  const Move first = SearchOrder(S(), White, 0).front();
  ASSERT_EQ(MoveText(first, true), "d1d5");
  const int32_t value = QuiesceAfter(S(), first, White);
  const int32_t alpha = value + 60, beta = value + 140;
  ASSERT_NE(QuiesceAfter(S(), first, White, alpha, beta), value) << "the narrow search must not see the value";

  CapturedOutput out;
  const int32_t result = S().RootSearch(alpha, beta, 1, false);
  const auto lines = out.Lines();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("info currmove d1d5 currmovenumber 1 depth 1 ")) << lines[0];
  EXPECT_EQ(ScoreOfReport(lines[0]), "cp " + std::to_string(value)) << lines[0];
  // Every other move keeps the queen and beats beta: the next one is reported
  // with the bound it failed high with and ends the iteration.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(ScoreOfReport(lines[1]), "cp " + std::to_string(beta) + " lowerbound") << lines[1];
  EXPECT_EQ(result, beta);
  ASSERT_GE(S().RootLine.Length, 1);
  EXPECT_NE(MoveText(S().RootLine.Moves[0], true), "d1d5");
  EXPECT_EQ(S().LastRootScore, beta);
  EXPECT_EQ(S().PrevRootScore, value);
}

TEST_F(Searches, RootReSearchesAFirstMoveThatFailsHighAndStops) {
  // The queen takes a defended rook first; taking the knight with the pawn
  // would be better, but the first move already reaches beta.
  Reset("4k3/8/1p6/r7/8/7n/3Q2P1/7K w - - 0 1");
  const Move first = SearchOrder(S(), White, 0).front();
  ASSERT_EQ(MoveText(first, true), "d2a5");
  const int32_t value = QuiesceAfter(S(), first, White);
  const int32_t alpha = value - 140, beta = value - 60;
  ASSERT_NE(QuiesceAfter(S(), first, White, alpha, beta), value) << "the narrow search must not see the value";
  ASSERT_GT(QuiesceAfter(S(), FindMove(S().Pos, "g2h3"), White), value);

  CapturedOutput out;
  const int32_t result = S().RootSearch(alpha, beta, 1, false);
  const auto lines = out.Lines();
  EXPECT_EQ(result, value);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("info currmove d2a5 currmovenumber 1 ")) << lines[0];
  EXPECT_EQ(ScoreOfReport(lines[0]), "cp " + std::to_string(value)) << lines[0];
  ASSERT_GE(S().RootLine.Length, 1);
  EXPECT_EQ(MoveText(S().RootLine.Moves[0], true), "d2a5");
}

TEST_F(Searches, RootReportsAMateInOneAndNothingWithoutMoves) {
  Reset("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
  {
    CapturedOutput out;
    EXPECT_EQ(S().RootSearch(-Infinity, Infinity, 1, false), 19999);
    const auto lines = out.Lines();
    ASSERT_FALSE(lines.empty());
    // Below the mate every reply is illegal; the pv may go on with the first of them.
    const std::string& report = lines.back();
    EXPECT_EQ(report.rfind("info currmove a1a8 currmovenumber ", 0), 0u) << report;
    EXPECT_EQ(WordAfter(report, "depth"), "1") << report;
    EXPECT_NE(report.find(" score mate 1 pv a1a8 "), std::string::npos) << report;
    EXPECT_EQ(report.back(), ' ') << report;
  }

  struct Case {
    const char* fen;
    int side, inCheck;
    int32_t expected;
  };
  for (const Case& c : {Case{"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", Black, 1, -20000},
                        Case{"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", Black, 0, 0}}) {
    SCOPED_TRACE(c.fen);
    Reset(c.fen);
    CapturedOutput out;
    EXPECT_EQ(S().RootSearch(-Infinity, Infinity, 3, c.inCheck), c.expected);
    EXPECT_TRUE(out.Lines().empty());
  }
}

TEST_F(Searches, CurrentMoveLinesFromIterationSevenForEveryLegalMove) {
  // The pinned knight's moves are illegal: they are not named, and the legal
  // moves are numbered among themselves. A promotion is named with its piece.
  const char* fen = "4k3/1P6/8/8/1b6/8/3N4/4K3 w - - 0 1";
  Reset(fen);
  const std::vector<Move> order = SearchOrder(S(), White, 0);
  std::vector<std::string> expected;
  int legal = 0;
  for (const Move& m : order) {
    PositionSnapshot snapshot;
    S().Pos.TakeSnapshot(snapshot);
    MakeMove(S().Pos, m);
    const bool isLegal = !IsAttacked(S().Pos, White, OwnKing);
    S().Pos.RestoreSnapshot(snapshot);
    if (isLegal)
      expected.push_back("info depth 7 currmove " + MoveText(m, true) + " currmovenumber " + std::to_string(++legal));
  }
  ASSERT_LT(legal, static_cast<int>(order.size()));
  for (const char* promotion : {" b7b8q ", " b7b8n "})
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [&](const std::string& line) { return line.find(promotion) != std::string::npos; }));

  for (int iteration : {6, 7}) {
    Reset(fen);
    S().IterationDepth = static_cast<uint8_t>(iteration);
    S().WoForce = 1;
    CapturedOutput out;
    S().RootSearch(-Infinity, Infinity, 1, false);
    std::vector<std::string> current;
    for (const std::string& line : out.Lines())
      if (line.starts_with("info depth ")) current.push_back(line);
    if (iteration == 6)
      EXPECT_TRUE(current.empty());
    else
      EXPECT_EQ(current, expected);
  }
}

TEST(SearchScoreText, CentipawnsOrMovesToMate) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {19999, "mate 1"},     {19998, "mate 1"},        {20000 - 3, "mate 2"}, {19501, "mate 250"},
      {19500, "cp 19500"},   {2 - 20000, "mate -1"},   {1 - 20000, "mate -1"}, {-19501, "mate -250"},
      {-19500, "cp -19500"}, {0, "cp 0"},              {-35, "cp -35"},
  };
  for (const auto& [score, text] : cases) EXPECT_EQ(ScoreText(score), text) << score;
}

// ---------------------------------------------------------------------------
// Lines.

TEST(SearchLines, PrependPutsTheMoveInFrontAndKeepsAtMostFifty) {
  struct Guarded {
    Line line;
    uint8_t guard[64];
  };
  auto moveNumber = [](int i) { return Move{static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1), Quiet, 0, 0, 0}; };
  Line child{};
  for (int i = 0; i < 3; ++i) child.Moves[i] = moveNumber(10 + i);
  child.Length = 3;
  Guarded out{};
  std::memset(out.guard, 0xA5, sizeof out.guard);
  PrependMove(child, out.line, moveNumber(1));
  ASSERT_EQ(out.line.Length, 4);
  EXPECT_EQ(out.line.Moves[0].From, 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out.line.Moves[i + 1].From, 10 + i);

  // A child of fifty moves (possible below the root only at ply 1): the first
  // fifty of the fifty-one are kept and nothing beyond the line is written.
  for (int i = 0; i < 50; ++i) child.Moves[i] = moveNumber(i + 2);
  child.Length = 50;
  PrependMove(child, out.line, moveNumber(1));
  EXPECT_EQ(out.line.Length, 50);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(out.line.Moves[i].From, i + 1) << i;
  for (uint8_t b : out.guard) ASSERT_EQ(b, 0xA5);

  ClearLine(out.line);
  EXPECT_EQ(out.line.Length, 0);
  EXPECT_EQ(out.line.Moves[0].From, 1) << "clearing keeps the moves";
}

}  // namespace

// The bench node total is the search's signature (tests/signature.sh): any
// change in what the search computes (order, pruning, evaluation, keys) changes it.
TEST(BenchSignature, NodeTotalsAreUnchanged) {
  struct Case {
    int depth;
    int64_t nodes;
  };
  for (const Case c : {Case{5, TARNWICK_BENCH5_NODES}, Case{8, TARNWICK_BENCH_NODES}}) {
    Engine engine(TestStart);
    engine.UciMode = true;
    engine.HandleCommand("setoption name Hash value 3");
    engine.HandleCommand("position startpos moves e2e4");
    CapturedOutput out;
    engine.HandleCommand("bench " + std::to_string(c.depth));
    const std::vector<std::string> lines = out.Lines();
    // The totals, then one line of nodes and speed for testing frameworks.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].starts_with("Total time (ms) : "));
    EXPECT_EQ(lines[1], "Nodes searched  : " + std::to_string(c.nodes));
    EXPECT_TRUE(lines[2].starts_with("Nodes/second    : "));
    EXPECT_EQ(lines[3], std::to_string(c.nodes) + " nodes " + lines[2].substr(18) + " nps");
    // The bench has a table and a search of its own: the engine keeps the
    // GUI's Hash size, its table and the position it had.
    EXPECT_EQ(engine.Table.SizeMB(), 3);
    EXPECT_EQ(engine.Table.ProbeHash(engine.Root.CurrentKey), nullptr);
    EXPECT_EQ(PositionFEN(engine.Root), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    PositionKey key;
    {
      Engine fresh(TestStart);
      fresh.UciMode = true;
      fresh.HandleCommand("position startpos moves e2e4");
      key = fresh.Root.CurrentKey;
    }
    EXPECT_EQ(engine.Root.CurrentKey, key);
  }
}
