// The search driver and its limits: the time budget, the poll of every node,
// the go command's parsing, the iterations and the "bestmove" answer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Hash.h"
#include "History.h"
#include "Iface.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Think/Think.h"
#include "Util.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* StartPosition = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// Few men and few moves for either side, so the tests that run a fixed depth or node count finish
// quickly here.
constexpr const char* PawnEnding = "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1";

// The test engine's search record, which "go" fills and the search thread runs on.
Search& S() { return *TestEngine().Searcher; }

// Returns every match rather than the first, so a caller's size check of 1 catches both a missing
// answer and one sent twice.
std::vector<std::string> BestMoveLines(const std::vector<std::string>& lines) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.starts_with("bestmove")) found.push_back(line);
  return found;
}

// Whether text names a legal move of the side to move (checked on the board,
// which is left as it was).
bool IsLegal(const std::string& text) {
  Move move;
  return FindLegalText(Root().Side, text, move);
}

class Driver : public ::testing::Test {
 protected:
  void SetUp() override { Reset(StartPosition); }
  void TearDown() override { TestEngine().Searcher->StopSearch(); }
  // A fresh engine of the position, in UCI mode.
  void Reset(const std::string& fen) {
    ResetEngine(fen);
    TestEngine().UciMode = true;
    S().GoParams.ponderOption = TestEngine().PonderOption;  // as "go" takes it
  }
  // Runs SearchThread on this thread; its output lines.
  std::vector<std::string> RunSearch() {
    CapturedOutput out;
    S().Pos = Root();
    S().SearchThread();
    return out.Lines();
  }
  // What a command writes within settle, while the search it starts runs on.
  static std::vector<std::string> LinesWithin(const std::string& command, std::chrono::milliseconds settle) {
    CapturedOutput out;
    TestEngine().HandleCommand(command);
    std::this_thread::sleep_for(settle);
    return out.Lines();
  }
  // What a command writes until the search it starts or releases has ended.
  static std::vector<std::string> LinesUntilSearchEnds(const std::string& command) {
    CapturedOutput out;
    TestEngine().HandleCommand(command);
    TestEngine().Searcher->WaitForSearch();
    return out.Lines();
  }
};

// ---------------------------------------------------------------------------
// Time budget.

// Sets the clock part of S().GoParams, as a go command would, and the side to move.
void SetClocks(int side, int32_t wtime, int32_t btime, int32_t winc, int32_t binc, uint8_t movestogo,
               int32_t movetime, uint8_t ponder, bool clock) {
  S().ClearGoParams();
  Root().Side = static_cast<uint8_t>(side);
  S().GoParams.wtime = wtime;
  S().GoParams.btime = btime;
  S().GoParams.winc = winc;
  S().GoParams.binc = binc;
  S().GoParams.movestogo = movestogo;
  S().GoParams.movetime = movetime;
  S().GoParams.ponder = ponder;
  S().GoParams.clock = clock;
}

TEST_F(Driver, TimeBudgetFromClocksMovesToGoAndIncrement) {
  struct Case {
    const char* what;
    int side;
    int32_t wtime, btime, winc, binc;
    uint8_t movestogo;
    int32_t movetime;
    uint8_t ponder;
    int32_t expected;
    bool clock = true;  // "wtime" or "btime" came with the go command
  };
  const std::vector<Case> cases = {
      {"sudden death", White, 60000, 60000, 0, 0, 0, 0, 0, 2400},
      {"sudden death, black", Black, 60000, 60000, 0, 0, 0, 0, 0, 2400},
      {"own clock of black", Black, 60000, 30000, 0, 0, 0, 0, 0, 1200},
      {"truncated, not rounded", White, 59999, 60000, 0, 0, 0, 0, 0, 2399},
      {"increment", White, 60000, 60000, 1000, 1000, 0, 0, 0, 3400},
      {"moves to go", White, 60000, 60000, 0, 0, 20, 0, 0, 3600},
      {"moves to go and increment", White, 60000, 60000, 1000, 1000, 20, 0, 0, 5740},
      {"only the opponent's increment", White, 60000, 60000, 0, 1000, 20, 0, 0, 3600},
      {"last move of the control", White, 10000, 10000, 0, 0, 1, 0, 0, 9500},
      {"last move, increment not added", White, 60000, 60000, 1000, 1000, 1, 0, 0, 59500},
      {"last move, little time", White, 300, 300, 0, 0, 1, 0, 0, 100},
      {"increment beyond the clock", White, 2000, 2000, 5000, 5000, 0, 0, 0, 1600},
      {"short clock, floor of 100", White, 1000, 1000, 0, 0, 0, 0, 0, 100},
      {"floor above the clock", White, 90, 90, 0, 0, 0, 0, 0, 81},
      {"pondering", White, 60000, 60000, 0, 0, 0, 0, 1, 2640},
      {"pondering beyond the clock", White, 10000, 10000, 0, 0, 1, 0, 1, 9000},
      // A clock is a limit however short: at least 1 ms, never "no limit".
      {"only the opponent's clock", White, 0, 5000, 0, 0, 0, 0, 0, 1},
      {"only the opponent's clock, black", Black, 60000, 0, 0, 0, 0, 0, 0, 1},
      {"a clock of 1 ms", White, 1, 1, 0, 0, 0, 0, 0, 1},
      {"clocks of 0, increments only", White, 0, 0, 100, 100, 0, 0, 0, 1},
      {"a clock run out", Black, -20, -20, 0, 0, 0, 0, 0, 1},
      {"pondering on a clock of 1 ms", White, 1, 1, 0, 0, 0, 0, 1, 1},
      {"no clocks", White, 0, 0, 0, 0, 0, 0, 0, 0, false},
      {"fixed time wins", White, 60000, 60000, 1000, 1000, 20, 1000, 0, 1000},
      {"fixed time alone", Black, 0, 0, 0, 0, 0, 700, 1, 700, false},
      {"fixed time beside a clock of 0", White, 0, 0, 0, 0, 0, 700, 0, 700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetClocks(c.side, c.wtime, c.btime, c.winc, c.binc, c.movestogo, c.movetime, c.ponder, c.clock);
    EXPECT_EQ(S().ComputeTimeBudget(Root().Side), c.expected);
  }
  Root().Side = White;
}

// Below two seconds of own time a move may take only what the rest of the
// clock can afford, leaving 100 ms for stalls and the answer's way to the GUI.
TEST_F(Driver, ShortClocksCapTheTimeOfAMove) {
  struct Case {
    const char* what;
    int side;
    int32_t wtime, btime, winc, binc;
    uint8_t movestogo;
    int32_t movetime;
    bool clock;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"a long clock keeps the budget alone", White, 2000, 2000, 0, 0, 0, 0, true, 0},
      {"no clock", White, 0, 0, 0, 0, 0, 0, false, 0},
      {"fixed time", White, 200, 200, 0, 0, 0, 500, true, 0},
      {"a tenth of the usable time and half the increment", White, 200, 200, 10, 10, 0, 0, true, 15},
      {"black's own clock", Black, 5000, 300, 0, 20, 0, 0, true, 30},
      {"at most half of what is usable", White, 200, 200, 1000, 1000, 0, 0, true, 50},
      {"shared by the moves to go", White, 1056, 1056, 0, 0, 2, 0, true, 478},
      {"inside the reserve", White, 100, 100, 1000, 1000, 0, 0, true, 1},
      {"only the opponent's clock", White, 0, 500, 0, 0, 0, 0, true, 1},
      {"a clock run out", White, -50, -50, 0, 0, 0, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetClocks(c.side, c.wtime, c.btime, c.winc, c.binc, c.movestogo, c.movetime, 0, c.clock);
    EXPECT_EQ(S().ComputeSafetyLimit(Root().Side), c.expected);
  }
  Root().Side = White;
}

// ---------------------------------------------------------------------------
// The poll of every node.

TEST_F(Driver, PollCountsNodesAndStopsAtTheNodeLimit) {
  S().GoParams.nodes = 1000;
  S().NodeCount = 998;
  EXPECT_FALSE(S().PollSearch(3));
  EXPECT_EQ(S().StopFlag.load(), 0);
  EXPECT_FALSE(S().PollSearch(9)) << "the node that reaches the limit is still searched";
  EXPECT_EQ(S().NodeCount, 1000);
  EXPECT_EQ(S().StopFlag.load(), 1);
  EXPECT_EQ(S().SelDepth, 9);
  EXPECT_TRUE(S().PollSearch(2)) << "the next node stops";
  EXPECT_EQ(S().NodeCount, 1001);

  // No limit: zero never matches.
  S().StopFlag = 0;
  S().GoParams.nodes = 0;
  S().NodeCount = 0;
  EXPECT_FALSE(S().PollSearch(1));
  EXPECT_EQ(S().StopFlag.load(), 0);
  EXPECT_EQ(S().SelDepth, 9) << "SelDepth only grows";
}

// The short-clock limit is read every 1024 nodes, from the start of the search
// or, after pondering, from about the ponderhit; the budget's tests stay as they are.
TEST_F(Driver, PollStopsAShortClockSearchAtItsLimit) {
  struct Case {
    const char* what;
    int32_t nodesBefore;
    int32_t limit;
    double sinceStart;  // ms
    uint8_t ponder;
    bool stop;
  };
  const std::vector<Case> cases = {
      {"past the limit", 1023, 20, 25, 0, true},
      {"within the limit", 1023, 20, 15, 0, false},
      {"not a reading", 1022, 20, 25, 0, false},
      {"any multiple of 1024", 4095, 20, 25, 0, true},
      {"no limit", 1023, 0, 5000, 0, false},
      {"pondering", 1023, 20, 5000, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S().ClearGoParams();
    S().StopFlag = 0;
    S().TimeBudget = 0;
    S().SafetyLimit = c.limit;
    S().GoParams.ponder = c.ponder;
    S().NodeCount = c.nodesBefore;
    const double start = ClockMs() - c.sinceStart;
    S().SafetyStart = start;
    S().PollSearch(2);
    EXPECT_EQ(S().StopFlag.load(), c.stop ? 1 : 0);
    if (c.ponder && c.limit) {
      EXPECT_GT(S().SafetyStart, start + c.sinceStart - 1) << "pondering moves the start along";
    }
  }
  S().SafetyLimit = 0;
}

TEST_F(Driver, PollSendsTheSpeedEvery200000Nodes) {
  S().TimeBudget = 0;
  S().NodesPerSecond = 12345;
  struct Case {
    int32_t before;
    double realElapsed;
    bool line;
  };
  std::vector<std::string> lines;
  {
    CapturedOutput out;
    for (const Case c : {Case{149999, 0, false}, Case{199999, 0, true}, Case{399999, 0, true},
                         Case{250000, 0, false}}) {
      S().NodeCount = c.before;
      S().SearchStart = ClockMs() - c.realElapsed;
      S().PollSearch(1);
    }
    lines = out.Lines();
  }
  // Within the first 100 ms the previous figure is repeated.
  EXPECT_EQ(lines, (std::vector<std::string>{"info nps 12345 nodes 200000 time 0", "info nps 12345 nodes 400000 time 0"}));

  {
    CapturedOutput out;
    S().NodeCount = 199999;
    S().SearchStart = ClockMs() - 1000.5;
    S().PollSearch(1);
    lines = out.Lines();
  }
  ASSERT_GE(S().Elapsed, 1000);
  EXPECT_EQ(S().NodesPerSecond, static_cast<int32_t>(200000.0 / S().Elapsed * 1000));
  EXPECT_EQ(lines, (std::vector<std::string>{"info nps " + std::to_string(S().NodesPerSecond) + " nodes 200000 time " +
                                              std::to_string(S().Elapsed)}));

  S().SearchOutput = false;
  {
    CapturedOutput out;
    S().NodeCount = 199999;
    S().PollSearch(1);
    lines = out.Lines();
  }
  EXPECT_TRUE(lines.empty()) << "silent searches (bench) send no speed";
}

TEST_F(Driver, PollTimeTestsWithTheScoreFallExtension) {
  struct Case {
    const char* what;
    int32_t nodesBefore;
    int32_t budget;
    double real;  // ms since the search started
    int32_t prev, last;
    uint8_t movestogo;
    int32_t movetime;
    uint8_t ponder;
    int side;
    int32_t wtime, btime;
    bool stop;
  };
  // Own clock 5000 unless said otherwise; the margin of 100 ms is added before the tests.
  const std::vector<Case> cases = {
      {"past the budget", 49999, 1000, 950, 0, 0, 0, 0, 0, White, 5000, 5000, true},
      {"within the budget", 49999, 1000, 800, 0, 0, 0, 0, 0, White, 5000, 5000, false},
      {"score fell 60", 49999, 1000, 950, 100, 40, 0, 0, 0, White, 5000, 5000, false},
      {"score fell 49", 49999, 1000, 950, 89, 40, 0, 0, 0, White, 5000, 5000, true},
      {"score fell exactly 50", 49999, 1000, 950, 90, 40, 0, 0, 0, White, 5000, 5000, false},
      {"fell, twice the budget", 49999, 1000, 1950, 100, 40, 0, 0, 0, White, 5000, 5000, true},
      {"fell, below twice the budget", 49999, 1000, 1800, 100, 40, 0, 0, 0, White, 5000, 5000, false},
      {"fell, last move of the control", 49999, 1000, 950, 100, 40, 1, 0, 0, White, 5000, 5000, true},
      {"fell, fixed time", 49999, 1000, 950, 100, 40, 0, 1000, 0, White, 5000, 5000, true},
      {"pondering", 49999, 1000, 5000, 0, 0, 0, 0, 1, White, 5000, 5000, false},
      {"no budget", 49999, 0, 5000, 0, 0, 0, 0, 0, White, 5000, 5000, false},
      {"own clock exceeded", 49999, 10000, 450, 0, 0, 0, 0, 0, White, 500, 60000, true},
      {"other clock exceeded", 49999, 10000, 450, 0, 0, 0, 0, 0, Black, 500, 60000, false},
      {"black's clock exceeded", 49999, 10000, 450, 0, 0, 0, 0, 0, Black, 60000, 500, true},
      {"no clock reading", 49998, 1000, 5000, 0, 0, 0, 0, 0, White, 5000, 5000, false},
      {"any multiple of 50000", 99999, 1000, 950, 0, 0, 0, 0, 0, White, 5000, 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    S().ClearGoParams();
    S().StopFlag = 0;
    S().RootSide = static_cast<uint8_t>(c.side);
    S().TimeBudget = c.budget;
    S().PrevRootScore = c.prev;
    S().LastRootScore = c.last;
    S().GoParams.movestogo = c.movestogo;
    S().GoParams.movetime = c.movetime;
    S().GoParams.ponder = c.ponder;
    S().GoParams.wtime = c.wtime;
    S().GoParams.btime = c.btime;
    S().NodeCount = c.nodesBefore;
    S().Elapsed = 0;
    S().SearchStart = ClockMs() - c.real;
    S().PollSearch(2);
    EXPECT_EQ(S().StopFlag.load(), c.stop ? 1 : 0);
    if ((S().NodeCount % 50000) == 0) {
      // The margin stays in S().Elapsed when the time tests ran.
      const int32_t margin = c.budget != 0 && c.ponder == 0 ? 100 : 0;
      EXPECT_GE(S().Elapsed, static_cast<int32_t>(c.real) + margin);
      EXPECT_LT(S().Elapsed, static_cast<int32_t>(c.real) + margin + 100);
    } else {
      EXPECT_EQ(S().Elapsed, 0);
    }
  }
  Root().Side = White;
}

// ---------------------------------------------------------------------------
// The go command.

TEST_F(Driver, GoReadsItsKeywords) {
  struct Fields {
    int depth, movetime, wtime, btime, winc, binc, mate, infinite, movestogo, nodes, ponder, woForce;
  };
  struct Case {
    const char* command;
    Fields expected;
  };
  const std::vector<Case> cases = {
      {"go wtime 1000 btime 2000 winc 10 binc 20 movestogo 5 mate 3 nodes 50000 movetime 900 woforce depth 1",
       {1, 900, 1000, 2000, 10, 20, 3, 0, 5, 50000, 0, 1}},
      {"go depth 1", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"GO WTIME 1000 BTIME 1000 DEPTH 1", {1, 0, 1000, 1000, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"go depth 3 depth 2", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"go depth 1 depth 3", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"go searchmoves e2e4 depth 4", {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"go depth 300 nodes 3000", {44, 0, 0, 0, 0, 0, 0, 0, 0, 3000, 0, 0}},
      {"go depth 1 movestogo 257 mate 258", {1, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0}},
      {"go depth 1 wtime -5 btime +7", {1, 0, -5, 7, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"go depth 2 depth abc", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"go depth 2 wtime 1x0 depth", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"go depth 1 nodes", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Beyond 32 bits a number is taken as the nearest bound, not dropped.
      {"go depth 1 wtime 99999999999999 btime -99999999999999 nodes 4294967296 movetime 9999999999999999999999",
       {1, INT32_MAX, INT32_MAX, INT32_MIN, 0, 0, 0, 0, 0, INT32_MAX, 0, 0}},
  };
  // One position for all: every go must clear what the one before set.
  Reset(PawnEnding);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::vector<std::string> lines = LinesUntilSearchEnds(c.command);
    const Fields& e = c.expected;
    EXPECT_EQ(S().GoParams.depth, e.depth);
    EXPECT_EQ(S().GoParams.movetime, e.movetime);
    EXPECT_EQ(S().GoParams.wtime, e.wtime);
    EXPECT_EQ(S().GoParams.btime, e.btime);
    EXPECT_EQ(S().GoParams.winc, e.winc);
    EXPECT_EQ(S().GoParams.binc, e.binc);
    EXPECT_EQ(S().GoParams.mate, e.mate);
    EXPECT_EQ(S().GoParams.infinite, e.infinite);
    EXPECT_EQ(S().GoParams.movestogo, e.movestogo);
    EXPECT_EQ(S().GoParams.nodes, e.nodes);
    EXPECT_EQ(S().GoParams.ponder.load(), e.ponder);
    EXPECT_EQ(S().WoForce, e.woForce);
    EXPECT_EQ(BestMoveLines(lines).size(), 1u);
  }
}

TEST_F(Driver, GoDepthRunsExactlyThatManyIterations) {
  for (int depth : {1, 3}) {
    SCOPED_TRACE(depth);
    Reset(StartPosition);
    S().StopFlag = 1;  // the go command clears it for the new search
    const std::vector<std::string> lines = LinesUntilSearchEnds("go depth " + std::to_string(depth));
    EXPECT_EQ(S().IterationDepth, depth);
    int deepest = 0;
    for (const std::string& line : lines)
      if (line.rfind("info currmove ", 0) == 0) deepest = std::max(deepest, std::stoi(WordAfter(line, "depth")));
    EXPECT_EQ(deepest, depth);

    // The answer is the line's first move, and its second as ponder move when there is one.
    ASSERT_GE(S().RootLine.Length, 1);
    std::string expected = "bestmove " + MoveText(S().RootLine.Moves[0], true);
    if (S().RootLine.Length >= 2) expected += " ponder " + MoveText(S().RootLine.Moves[1], true);
    EXPECT_EQ(BestMoveLines(lines), std::vector<std::string>{expected});
    EXPECT_EQ(S().RootLine.Length >= 2, depth == 3);
    EXPECT_EQ(lines.back(), expected);
  }
}

TEST_F(Driver, InfiniteHoldsTheAnswerUntilStop) {
  Reset(PawnEnding);
  // Finished after one iteration, yet the answer waits for "stop".
  const std::vector<std::string> early = LinesWithin("go infinite depth 1", 200ms);
  const std::vector<std::string> lines = LinesWithin("stop", 0ms);
  EXPECT_EQ(S().GoParams.infinite, 1);
  EXPECT_TRUE(BestMoveLines(early).empty());
  EXPECT_EQ(BestMoveLines(lines).size(), 1u);
  EXPECT_FALSE(TestEngine().Searcher->SearchRunning());
}

TEST_F(Driver, PonderhitTurnsThePonderSearchIntoATimedOne) {
  Reset(PawnEnding);
  // No time test while pondering; after "ponderhit" the fixed time, counted
  // from the start of the ponder search, is long gone.
  const std::vector<std::string> early = LinesWithin("go ponder movetime 100", 200ms);
  EXPECT_EQ(S().GoParams.ponder.load(), 1);
  const std::vector<std::string> lines = LinesUntilSearchEnds("ponderhit");
  EXPECT_EQ(S().TimeBudget, 100);  // read once the search thread is gone
  EXPECT_EQ(S().GoParams.ponder.load(), 0);
  EXPECT_TRUE(BestMoveLines(early).empty());
  EXPECT_EQ(BestMoveLines(lines).size(), 1u);
}

// Reaching the node limit sets StopFlag without any word from the GUI, and that must not release
// the answer. The first capture has to stay empty even if the search has long finished its nodes.
TEST_F(Driver, APonderSearchEndedByItsNodeLimitWaitsForPonderhit) {
  Reset(PawnEnding);
  const std::vector<std::string> early = LinesWithin("go ponder nodes 20000", 200ms);
  const std::vector<std::string> lines = LinesUntilSearchEnds("ponderhit");
  EXPECT_TRUE(BestMoveLines(early).empty());
  EXPECT_EQ(BestMoveLines(lines).size(), 1u);
}

TEST_F(Driver, AStopRightAfterGoIsNotLostAndCommandsWaitForTheAnswer) {
  Reset(PawnEnding);
  std::vector<std::string> lines;
  {
    CapturedOutput out;
    TestEngine().HandleCommand("go infinite");
    TestEngine().HandleCommand("stop");
    lines = out.Lines();
  }
  auto answers = BestMoveLines(lines);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(IsLegal(answers[0].substr(9, answers[0].find(' ', 9) - 9))) << answers[0];

  // A position for the next search leaves the running one alone; a new "go"
  // ends a search that has no limit of its own, as a "stop" would.
  {
    CapturedOutput out;
    TestEngine().HandleCommand("go infinite");
    std::this_thread::sleep_for(50ms);
    TestEngine().HandleCommand("position fen 4k3/8/8/8/8/8/8/1N4K1 w - - 0 1");
    EXPECT_TRUE(TestEngine().Searcher->Running) << "the position command leaves the search running";
    EXPECT_EQ(Root().Board[2], 5) << "and sets up the new position at once";
    TestEngine().HandleCommand("go depth 2");
    TestEngine().Searcher->WaitForSearch();
    lines = out.Lines();
  }
  answers = BestMoveLines(lines);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(IsLegal(answers[1].substr(9, 4))) << "the second search is of the new position: " << answers[1];
}

// ---------------------------------------------------------------------------
// The answer.

TEST_F(Driver, TheAnswerIsALegalMoveOrNone) {
  struct Case {
    const char* what;
    const char* fen;
    uint8_t depth;
    int32_t nodes;
    bool stopped;  // S().StopFlag already set when the thread starts
    bool ponderOption;
    const char* expected;  // exact answer, or "" for any legal move without ponder part
  };
  const std::vector<Case> cases = {
      {"checkmated", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 3, 0, false, 1, "bestmove 0000"},
      {"stalemated", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, 0, false, 1, "bestmove 0000"},
      // The thread leaves the stop flag alone: nothing is searched, and the
      // first legal move of the root order answers.
      {"stopped before it began", StartPosition, 5, 0, true, 1, "bestmove e2e4"},
      {"one node", StartPosition, 0, 1, false, 1, "bestmove e2e4"},
      {"first moves illegal", "4k3/8/8/8/1b6/8/3N4/4K3 w - - 0 1", 0, 1, false, 1, ""},
      {"depth 1: no ponder move", StartPosition, 1, 0, false, 1, ""},
      {"promotion", "7k/4P3/8/8/8/8/8/K7 w - - 0 1", 3, 0, false, 0, "bestmove e7e8q"},
      {"mate in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2, 0, false, 0, "bestmove a1a8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset(c.fen);
    S().GoParams.depth = c.depth;
    S().GoParams.nodes = c.nodes;
    S().GoParams.ponderOption = c.ponderOption;
    S().StopFlag = c.stopped ? 1 : 0;
    const auto answers = BestMoveLines(RunSearch());
    ASSERT_EQ(answers.size(), 1u);
    if (*c.expected) {
      EXPECT_EQ(answers[0], c.expected);
    } else {
      EXPECT_EQ(answers[0].find(" ponder "), std::string::npos) << answers[0];
      EXPECT_TRUE(IsLegal(answers[0].substr(9))) << answers[0];
    }
    if (c.stopped) {
      EXPECT_EQ(S().NodeCount, 1);
    }
  }
}

TEST_F(Driver, ThePonderMoveIsTheLinesSecondMoveWhenTheOptionIsOn) {
  for (bool option : {true, false}) {
    SCOPED_TRACE(option);
    Reset(StartPosition);
    S().GoParams.ponderOption = option;
    S().GoParams.depth = 3;
    const auto answers = BestMoveLines(RunSearch());
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_GE(S().RootLine.Length, 2);
    const std::string first = MoveText(S().RootLine.Moves[0], true);
    const std::string second = MoveText(S().RootLine.Moves[1], true);
    EXPECT_EQ(answers[0], option ? "bestmove " + first + " ponder " + second : "bestmove " + first);
    EXPECT_TRUE(IsLegal(first));
  }
}

TEST_F(Driver, StoreLineWithoutMovesOrDepthStoresNothing) {
  Line line{};
  line.Moves[0] = FindMove("e2e4");
  line.Length = 1;
  const PositionKey key = Root().CurrentKey;
  auto usedEntries = [] {
    int used = 0;
    for (int32_t i = 0; i < TestEngine().Table.EntryCount(); ++i) used += TestEngine().Table.Entry(i).Depth != 0;
    return used;
  };
  TestEngine().Table.ClearHash();
  StoreLine(TestEngine().Table, Root(), 0, 50, line);
  EXPECT_EQ(usedEntries(), 0);
  Line empty{};
  StoreLine(TestEngine().Table, Root(), 3, 50, empty);
  EXPECT_EQ(usedEntries(), 0);
  EXPECT_EQ(Root().CurrentKey, key);
  EXPECT_EQ(Root().Board[13], 14) << "e2 pawn still at home";

  StoreLine(TestEngine().Table, Root(), 1, 50, line);
  EXPECT_EQ(usedEntries(), 1);
}

}  // namespace
