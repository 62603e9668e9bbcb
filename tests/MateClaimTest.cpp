// Every mate the engine announces is there. The claims of its reports are
// checked by an exhaustive mate search written here, which uses the move
// generator alone, on positions of real games where the engine defends; a
// mate announced in a game comes one move nearer with every move. Searches
// run in this process through the command handler, with keys from a fixed
// seed, so that the table's contents, which these faults depend on, repeat.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Iface.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Think/Think.h"
#include "Util.h"

namespace {

bool LosesWithin(int side, int n);

// Whether side, to move, mates within n moves (n >= 1) whatever the defence.
bool MatesWithin(int side, int n) {
  MoveList list;
  GenerateMoves(Root(), side, AllMoves, list);
  PositionSnapshot snapshot;
  Root().TakeSnapshot(snapshot);
  bool found = false;
  for (int i = 0; i < list.Count && !found; ++i) {
    MakeMove(Root(), list.Moves[i]);
    // A last move that mates gives check.
    if (!IsAttacked(Root(), side, OwnKing) && (n > 1 || IsAttacked(Root(), 1 - side, OwnKing))) found = LosesWithin(1 - side, n - 1);
    Root().RestoreSnapshot(snapshot);
  }
  return found;
}

// Whether side, to move, is checkmated now (n = 0) or every legal move of
// side lets the opponent mate within n moves. A stalemate is no loss.
bool LosesWithin(int side, int n) {
  MoveList list;
  GenerateMoves(Root(), side, AllMoves, list);
  PositionSnapshot snapshot;
  Root().TakeSnapshot(snapshot);
  int legal = 0;
  bool escapes = false;
  for (int i = 0; i < list.Count && !escapes; ++i) {
    MakeMove(Root(), list.Moves[i]);
    if (!IsAttacked(Root(), side, OwnKing)) {
      ++legal;
      escapes = n == 0 || !MatesWithin(1 - side, n);
    }
    Root().RestoreSnapshot(snapshot);
  }
  return !escapes && (legal > 0 || IsAttacked(Root(), side, OwnKing));
}

// The deepest search of the defended positions. Under AddressSanitizer the
// searches run several times slower; there the test looks at memory more than
// at the claims, which the release build checks to the full depth.
#ifdef __SANITIZE_ADDRESS__
constexpr int DeepestSearch = 7;
#else
constexpr int DeepestSearch = 9;
#endif

// Proved claims go up to this many moves; longer ones are checked only not to
// contradict what the exhaustive search sees at this horizon.
constexpr int ProvedMoves = 3;
constexpr int SignHorizon = 2;

// What is wrong with the "mate N" of a report for the side to move in the
// current position (left as it was); empty when nothing is, or the report
// has no mate. A report's score is that of its first move: mating in n, every
// reply to it allows a mate in n - 1 or less; mated in n, it allows the
// opponent a mate in n or less. The last report of a search speaks for the
// position (whole): mated in n, every move does.
std::string MateClaimFault(const std::string& report, bool whole) {
  if (WordAfter(report, "score") != "mate") return "";
  const int n = std::stoi(report.substr(report.find(" score mate ") + 12));
  const int side = Root().Side;
  if (whole && n < 0 && -n <= ProvedMoves && !LosesWithin(side, -n)) return "the position is not mated in " + std::to_string(-n);
  Move move;
  if (!FindLegalText(side, WordAfter(report, "pv"), move)) return "the first move is not legal";
  PositionSnapshot snapshot;
  Root().TakeSnapshot(snapshot);
  MakeMove(Root(), move);
  std::string fault;
  if (n > 0 && n <= ProvedMoves && !LosesWithin(1 - side, n - 1)) fault = "no mate in " + std::to_string(n);
  if (n < 0 && -n <= ProvedMoves && !MatesWithin(1 - side, -n)) fault = "not mated in " + std::to_string(-n);
  // Longer claims: at least the opponent does not mate first, or is not mated first.
  if (n > ProvedMoves && MatesWithin(1 - side, SignHorizon)) fault = "the side that claims a mate is mated first";
  if (n < -ProvedMoves && LosesWithin(1 - side, SignHorizon - 1)) fault = "the side that claims to be mated mates first";
  Root().RestoreSnapshot(snapshot);
  return fault;
}

class MateClaims : public InProcessSearches {
 protected:
  // The last report of those lines.
  static std::string LastReport(const std::vector<std::string>& lines) {
    for (auto line = lines.rbegin(); line != lines.rend(); ++line)
      if (line->find(" pv ") != std::string::npos) return *line;
    return "";
  }
};

// The fixtures prove what they should: the search written here finds the
// mates it is asked about and no others.
TEST_F(MateClaims, TheExhaustiveSearchFindsMatesExactly) {
  struct Case {
    const char* fen;
    int side, n;
    bool mates;    // MatesWithin(side, n)
    bool loses;    // LosesWithin(side, n)
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", White, 1, true, false},
      {"7k/8/8/8/8/8/1R6/KR6 w - - 0 1", White, 1, false, false},
      {"7k/8/8/8/8/8/1R6/KR6 w - - 0 1", White, 2, true, false},
      {"7k/8/R7/8/8/8/8/K5R1 b - - 0 1", Black, 1, false, false},
      {"7k/8/R7/8/8/8/8/K5R1 b - - 0 1", Black, 2, false, true},
      {"6k1/5ppp/8/8/8/8/5PPP/r5K1 w - - 0 1", White, 0, false, true},  // mated now
      {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", Black, 0, false, false},        // stalemate
      // The claims the engine made here before: no mate in 2 after d6e7, and
      // the defender of the other is not mated in 2.
      {"8/6K1/1p1B1RB1/8/2Q5/2n1kP1N/3b4/4n3 w - - 0 1", White, 2, true, false},
      {"2rr3k/1p5p/1n2p1pB/p1p1P3/q1P2QP1/2PP3P/5R2/4R1K1 b - - 0 1", Black, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " n " + std::to_string(c.n));
    LegalMoves(c.fen);  // sets the position up
    if (c.n > 0) {
      EXPECT_EQ(MatesWithin(c.side, c.n), c.mates);
    }
    EXPECT_EQ(LosesWithin(c.side, c.n), c.loses);
  }
  LegalMoves("8/6K1/1p1B1RB1/8/2Q5/2n1kP1N/3b4/4n3 w - - 0 1", {"d6e7"});
  EXPECT_FALSE(LosesWithin(Black, 1)) << "d6e7 is no mate in 2";
}

// Positions where the engine defends, from its games and from a client's own
// tests, each searched from a fresh start to depths 4 to 9: every mate that a
// report announces exists. In each of the games' positions the engine once
// announced a mate in 1 to 3 against itself that a stronger engine refuted
// (the mate takes 2 to 4 moves, or there is none).
TEST_F(MateClaims, EveryAnnouncedMateExists) {
  const char* fens[] = {
      "2rr3k/1p5p/1n2p1pB/p1p1P3/q1P2QP1/2PP3P/5R2/4R1K1 b - - 0 1",
      "8/6K1/1p1B1RB1/8/2Q5/2n1kP1N/3b4/4n3 w - - 0 1",
      "3k1b1r/4p1pp/p1Q1p3/q1p5/P1P5/2p5/5PPP/1RB2RK1 b - - 0 25",
      "5b1r/1pNq1npp/3p4/3B2k1/p2Q4/6R1/P4PPP/5RK1 b - - 7 27",
      "6k1/5p1p/6q1/1p6/8/8/5PPK/4q3 w - - 0 38",
      "2k2b1r/1Q2p1pp/p1r1p3/q1p5/P1P5/2p5/5PPP/1RB2RK1 b - - 0 24",
      "8/1p3pk1/p1b3pp/4q3/8/2P2KP1/PP1R1P2/RN6 w - - 5 28",
      "5rk1/p1p4p/P2p1bp1/2pP1bK1/8/1r4P1/1P1P3P/R1BNR3 w - - 7 34",
  };
  for (const char* fen : fens) {
    for (int depth = 4; depth <= DeepestSearch; ++depth) {
      SCOPED_TRACE(std::string(fen) + ", depth " + std::to_string(depth));
      NewEngine();
      const std::string position = std::string("position fen ") + fen;
      const std::vector<std::string> lines = SearchLines(position, depth);
      const std::string last = LastReport(lines);
      TestEngine().HandleCommand(position);
      for (const std::string& line : lines)
        if (line.find(" pv ") != std::string::npos) {
          EXPECT_EQ(MateClaimFault(line, line == last), "") << line;
        }
    }
  }
}

// A game played out by the engine, both sides, through a forced mate with the
// table kept from move to move: every search announces the mate, one move
// nearer than the search of the same side before it.
TEST_F(MateClaims, AnAnnouncedMateComesOneMoveNearerEveryMove) {
  struct Case {
    const char* fen;
    int moves;  // the mate, in moves of the winning side
  };
  for (const Case c : {Case{"4k3/8/8/8/8/8/1R6/K1R5 w - - 0 1", 3}, Case{"7k/8/8/8/8/8/1R6/KR6 w - - 0 1", 2},
                       Case{"2k5/8/1K6/8/8/8/8/7Q w - - 0 1", 2}}) {
    SCOPED_TRACE(c.fen);
    NewEngine();
    std::string played;
    for (int ply = 0; ply < 2 * c.moves - 1; ++ply) {
      const std::string position = std::string("position fen ") + c.fen + (played.empty() ? "" : " moves" + played);
      const std::vector<std::string> lines = SearchLines(position, 8);
      const std::string report = LastReport(lines);
      // The winner mates in moves - ply/2 more; the loser, to move, is mated
      // in as many as the winner has left after its reply.
      const int left = c.moves - (ply + 1) / 2;
      const std::string expected = ply % 2 == 0 ? "mate " + std::to_string(left) : "mate -" + std::to_string(left);
      ASSERT_NE(report.find(" score " + expected + " pv "), std::string::npos) << "ply " << ply << ": " << report;
      const std::string answer = lines.back();
      ASSERT_TRUE(answer.starts_with("bestmove ")) << answer;
      played += " " + answer.substr(9, answer.find(' ', 9) - 9);
    }
    TestEngine().HandleCommand(std::string("position fen ") + c.fen + " moves" + played);
    int legal = 0;
    ForEachLegalMove(Root().Side, [&](const Move&) { ++legal; });
    EXPECT_EQ(legal, 0) << "the game ends in mate:" << played;
    EXPECT_TRUE(IsAttacked(Root(), Root().Side, OwnKing)) << played;
  }
}

}  // namespace
