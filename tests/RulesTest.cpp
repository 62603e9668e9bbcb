// The rules the game record carries: the fifty-move rule in the search, the
// FEN's move counters through the position command, and position keys that
// stay true whatever the table does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Main.h"
#include "TestUtil.h"

namespace {

// The score text and the line of the last report, and the answer.
struct Outcome {
  std::string score, pv, best;
};

class Rules : public InProcessSearches {
 protected:
  static Outcome Search(const std::string& position, const std::string& go) {
    TestEngine().HandleCommand(position);
    CapturedOutput out;
    TestEngine().HandleCommand(go);
    TestEngine().Searcher->WaitForSearch();
    Outcome outcome;
    for (const std::string& line : out.Lines()) {
      const size_t score = line.find(" score "), pv = line.find(" pv ");
      if (score != std::string::npos && pv != std::string::npos) {
        outcome.score = line.substr(score + 7, pv - score - 7);
        outcome.pv = line.substr(pv + 4);
      }
      if (line.starts_with("bestmove ")) outcome.best = WordAfter(" " + line, "bestmove");
    }
    return outcome;
  }
  static std::string Fen(const std::string& position) {
    TestEngine().HandleCommand(position);
    return PositionFEN(Root());
  }
};

// Positions at the edge of the rule, each searched deep enough to see it.
TEST_F(Rules, FiftyMoveRuleDrawsUnlessMateOrTheClockRestarts) {
  struct Case {
    const char* what;
    const char* fen;
    const char* score;  // of the last report; "win" for any score of more than a rook
  };
  const std::vector<Case> cases = {
      {"clock at 99: every move draws", "8/8/8/4k3/8/8/8/4K2R w K - 99 120", "cp 0"},
      {"clock at 98: every reply draws", "8/8/8/4k3/8/8/8/4K2R w K - 98 120", "cp 0"},
      {"the clock past the limit already", "8/8/8/4k3/8/8/8/4K2R w K - 150 120", "cp 0"},
      {"clock at 99: mate takes precedence", "7k/8/6K1/8/8/8/8/R7 w - - 99 80", "mate 1"},
      {"clock at 98: a mate in two is none", "7k/8/5K2/8/8/8/8/R7 w - - 98 80", "cp 0"},
      {"clock at 99: a pawn move restarts it", "8/8/8/4k3/8/8/4P3/4K2R w K - 99 120", "win"},
      {"clock at 99: a capture restarts it", "8/8/8/4k3/8/8/r7/R3K3 w - - 99 120", "win"},
      {"clock at 90: no draw within reach", "8/8/8/4k3/8/8/8/4K2R w K - 90 120", "win"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewEngine();
    const Outcome outcome = Search(std::string("position fen ") + c.fen, "go depth 6");
    if (std::string(c.score) == "win") {
      ASSERT_TRUE(outcome.score.starts_with("cp ")) << outcome.score;
      EXPECT_GT(std::stoi(outcome.score.substr(3)), 500) << outcome.score;
    } else {
      EXPECT_EQ(outcome.score, c.score);
    }
  }
}

// The principal variation ends at the move that draws by the rule.
TEST_F(Rules, LinesEndWhereTheRuleDraws) {
  const Outcome outcome = Search("position fen 8/8/8/4k3/8/8/8/4K2R w K - 98 120", "go depth 8");
  EXPECT_EQ(outcome.score, "cp 0");
  EXPECT_EQ(std::count(outcome.pv.begin(), outcome.pv.end(), ' '), 2) << outcome.pv;  // two moves, each with its space
}

// Through the position command: the counters of the FEN, carried on move by
// move, and written back by "d".
TEST_F(Rules, MoveCountersFollowTheGame) {
  struct Case {
    std::string position;
    std::string fen;
  };
  std::string reversible;  // ten plies of rook and king moves that repeat no position
  for (const char* move : {"a1a2", "e5e6", "a2a3", "e6e5", "a3a4", "e5d5", "a4a5", "d5d6", "a5a6", "d6d7"})
    reversible += std::string(" ") + move;
  const std::vector<Case> cases = {
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 2 3",
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 2 3"},
      {"position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3", "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 5 3"},
      {"position startpos moves g1f3 e7e5 f3e5", "rnbqkbnr/pppp1ppp/8/4N3/8/8/PPPPPPPP/RNBQKB1R b KQkq - 0 2"},
      {"position fen 8/8/8/4k3/8/8/8/4K2R b K - 7 40 moves e5e4", "8/8/8/8/4k3/8/8/4K2R w K - 8 41"},
      // Missing or malformed counters are those of a four-field FEN.
      {"position fen 8/8/8/4k3/8/8/8/4K2R w K -", "8/8/8/4k3/8/8/8/4K2R w K - 0 1"},
      {"position fen 8/8/8/4k3/8/8/8/4K2R w K - x 12", "8/8/8/4k3/8/8/8/4K2R w K - 0 12"},
      {"position fen 8/8/8/4k3/8/8/8/4K2R w K - -4 0", "8/8/8/4k3/8/8/8/4K2R w K - 0 1"},
      {"position fen 8/8/8/4k3/8/8/8/4K2R w K - 5 moves h1h2", "8/8/8/4k3/8/8/7R/4K3 b - - 6 1"},
      // The hundredth reversible ply reached through the position command.
      {"position fen 8/8/8/4k3/8/8/8/R3K3 w - - 90 100 moves" + reversible, "8/3k4/R7/8/8/8/8/4K3 w - - 100 105"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(Fen(c.position), c.fen);
  }
  // There, whatever White plays but a capture, a pawn move or a mate draws.
  EXPECT_EQ(Search(cases.back().position, "go depth 4").score, "cp 0");
}

// A Hash change leaves the root's key and its game record as they were, the
// same as the position set up afresh: a repetition is still found.
TEST_F(Rules, KeysStayTrueThroughHashChanges) {
  const std::string game = "position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1";
  TestEngine().HandleCommand(game);
  const PositionKey before = Root().CurrentKey;
  TestEngine().HandleCommand("setoption name Hash value 2");
  EXPECT_EQ(Root().CurrentKey, before);
  // Back to the start position for the third time since the game recorded it: a draw.
  EXPECT_EQ(Search("isready", "go depth 3 searchmoves f6g8").score, "cp 0");
  TestEngine().HandleCommand("setoption name Hash value 1");
  TestEngine().HandleCommand(game);
  EXPECT_EQ(Root().CurrentKey, before);
}

}  // namespace
