// The lines of the search's reports: legal moves only, and only as far as the
// search proved them. A line with a mate score mates after exactly the plies
// the score announces or stops short of them; a line ends at a repetition.
// Searches run in this process ("position" and "go" through the command
// handler), with keys from a fixed seed, so that the table's contents, which
// these faults depend on, repeat from run to run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Hash.h"
#include "Iface.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Think/Think.h"
#include "Util.h"

namespace {

// Plays the legal move of side with this UCI text; false when there is none.
bool PlayLegal(const std::string& text, int side) {
  Move move;
  if (!FindLegalText(side, text, move)) return false;
  MakeMove(Root(), move);
  return true;
}

bool Checkmated(int side) {
  int legal = 0;
  ForEachLegalMove(side, [&](const Move&) { ++legal; });
  return legal == 0 && IsAttacked(Root(), side, OwnKing);
}

// Whether the last of the line's positions (keys[0] the root) stands for the
// third time, with the same side to move, on the line or in the game since its
// last irreversible move (GameKeys ends with the root).
bool ThirdTime(const std::vector<PositionKey>& keys) {
  const size_t last = keys.size() - 1;
  int count = 0;
  for (size_t i = last % 2; i < last; i += 2) count += keys[i] == keys[last];
  for (int k = 0; k + 1 < Root().ReversibleCount; ++k)
    count += Root().GameKeys[k] == keys[last] && (last + Root().ReversibleCount - 1 - k) % 2 == 0;
  return count >= 2;
}

// What is wrong with the line of a report line, judged from the current
// position (which is left as it was); empty when nothing is.
std::string LineFault(const std::string& report) {
  std::istringstream words(report);
  std::string word, kind;
  int n = 0;
  while (words >> word && word != "score") {
  }
  words >> kind >> n >> word;  // "cp"/"mate", the figure, then "pv" or a bound and "pv"
  const bool bound = word == "lowerbound" || word == "upperbound";
  if (bound) words >> word;
  if (word != "pv") return "no pv after the score";
  std::vector<std::string> pv;
  while (words >> word) pv.push_back(word);
  if (pv.empty()) return "no line";

  PositionSnapshot snapshot;
  Root().TakeSnapshot(snapshot);
  int side = Root().Side;
  std::vector<PositionKey> keys = {Root().CurrentKey};
  std::string fault;
  for (size_t i = 0; i < pv.size() && fault.empty(); ++i, side = 1 - side) {
    if (!PlayLegal(pv[i], side)) {
      fault = "move " + std::to_string(i + 1) + " is not legal";
    } else {
      keys.push_back(Root().CurrentKey);
      if (i + 1 < pv.size() && ThirdTime(keys)) fault = "the line goes on after a threefold repetition";
    }
  }
  // A bound's line is the move that reached the bound, not a mating line.
  if (fault.empty() && kind == "mate" && !bound) {
    const size_t plies = n > 0 ? 2 * n - 1 : -2 * n;
    if (pv.size() > plies) fault = "the line goes on past the mate";
    if (pv.size() == plies && !Checkmated(side)) fault = "a line of the mate's length that does not mate";
  }
  Root().RestoreSnapshot(snapshot);
  return fault;
}

class ReportedLines : public InProcessSearches {
 protected:
  // Sets up the position, searches it to depth and checks the line of every
  // report; the number of reports.
  int SearchAndJudge(const std::string& position, int depth) {
    int reports = 0;
    for (const std::string& line : SearchLines(position, depth)) {
      if (line.find(" pv ") == std::string::npos) continue;
      ++reports;
      const std::string fault = LineFault(line);
      EXPECT_EQ(fault, "") << position << ", depth " << depth << ":\n" << line;
    }
    return reports;
  }
};

// Mated and mating in one to three, each searched to depths 1 to 7 in turn,
// every search after the first meeting the table the ones before left.
TEST_F(ReportedLines, MateScoresComeWithMatingLinesOrShorterOnes) {
  const char* fens[] = {
      "k7/8/1K6/8/8/8/8/7R b - - 0 1",     // mated in 1
      "7k/8/R7/8/8/8/8/K5R1 b - - 0 1",    // mated in 2
      "7k/8/R7/8/8/8/8/KR6 b - - 0 1",     // mated in 3
      "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",  // mates in 1
      "7k/8/8/8/8/8/1R6/KR6 w - - 0 1",    // mates in 2
      "4k3/8/8/8/8/8/1R6/K1R5 w - - 0 1",   // mates in 3
  };
  for (const char* fen : fens) {
    NewEngine();
    int reports = 0;
    for (int depth = 1; depth <= 7; ++depth) reports += SearchAndJudge(std::string("position fen ") + fen, depth);
    EXPECT_GT(reports, 0) << fen;
  }
}

// Positions of games the engine played under a tournament manager, searched
// as a game goes: each position of the engine's side in turn from the first
// one named, the table kept from one search to the next, and the last position
// also to depths 1 to 7 in turn. Before the reports were cut to the proved part,
// the first game showed lines of the mate's length that did not mate (their end
// rested on a stale table score below an illegal move's value), the last
// position of the second a repetition followed by the line of the root move
// searched before it, and that of the third a king walk that goes on past a
// threefold repetition the search does not see (its path test passes over the
// root's first move).
TEST_F(ReportedLines, GamesSearchedMoveByMoveShowOnlyProvedLines) {
  struct Game {
    const char* moves;
    int engineSide;
    size_t firstSearched;  // moves played before the first search
    int depth;
  };
  const Game games[] = {
      {"c2c4 c7c5 g1f3 g8f6 g2g3 b7b6 f1g2 c8b7 e1g1 e7e6 b1c3 f8e7 h2h4 e8g8 d2d4 c5d4 d1d4 b8c6 d4d2 "
       "d7d5 f1d1 d5c4 d2f4 f6d5 f4g4 c6a5 c1g5 f7f5 c3d5 b7d5 g4f4 a5c6 f3d4 e7g5 h4g5 d8e8 a2a4 d5g2 "
       "d4b5 g2d5 b5c7 e8h5 d1d5 e6d5 c7a8 h5e2 f4d6 c6e7 a8c7 e2b2 d6e6 f8f7 a1d1 b2c2 d1a1 c2e4 e6d6 "
       "d5d4 a4a5 b6a5 a1c1 d4d3 c1b1 e7c6 c7e6 f7e7 b1b8 g8f7 b8f8 f7g6 e6g7 e7e6 g7e6 e4e1 g1g2 e1e4 "
       "g2h2 g6h5 e6g7 h5g4 f8f5 e4f5 g7f5 g4f5 g5g6 h7g6 f2f3 c6b4 d6f4 f5e6 f4c4 e6d7 c4c1 d7e8 h2g2 "
       "e8f7 c1c4 f7f6 g2f1 f6e7 g3g4 e7e8 c4e6 e8d8 e6e3 a7a6 e3c5 d8d7 c5f8 d7c7 f1e1 g6g5 e1d1 b4c6 "
       "f8a3 c7b7 a3f8 b7a7 f3f4 g5f4 g4g5 a7b7 g5g6 c6e7 f8e7 b7a8 e7e4 a8a7 e4f4 a5a4 g6g7 a4a3 g7g8q "
       "a7b7 f4d4 b7c7 g8c4",
       Black, 100, 7},
      {"e2e4 b8c6 g1f3 g8f6 e4e5 f6d5 f1b5 a7a6 b5a4 e7e6 e1g1 f8e7 d2d4 e8g8 c1d2 b7b5 a4b3 d7d6 c2c4 "
       "b5c4 b3c4 a8b8 d1c2 d5b4 d2b4 c6b4 c2e2 d6e5 d4e5 b4d5 a2a4 c7c6 c4a6 d5f4 e2c4 c8a6 c4a6 b8b2 "
       "a6c6 d8d3 b1d2 e7b4 d2e4 f8d8 a4a5 b2c2 c6b6 b4e7 b6b7 d8d7 b7b8 e7d8 e4d6 d3g6 g2g3 g6g4 f3e1 "
       "f4e2 g1g2 e2f4 g2g1 f4h3 g1g2 h3f4",
       White, 64, 6},
      {"e2e4 c7c5 g1f3 d7d6 b1c3 e7e6 d2d4 g8f6 d4c5 d6c5 d1d8 e8d8 c1f4 b8c6 e1c1 c8d7 e4e5 f6g4 c3e4 "
       "f8e7 h2h3 f7f5 e5f6 g4f6 e4g5 d8e8 f1c4 c6d8 h1e1 d7c6 g5e6 d8e6 e1e6 c6f3 g2f3 a8d8 d1e1 f6g8 "
       "f4d6 d8d6 e6d6 g7g6 d6e6 e8f8 e1e5 b7b6 e6c6 e7f6 c6c8 f8g7 e5e8 h7h5 c4g8 f6d4 c8c7 g7h6 c7a7 "
       "d4f2 a7b7 c5c4 f3f4 f2g3 c1d2 g3f4 d2c3 f4e3 e8e3 h8g8 b7b6 h6g5 b6e6 g8a8 a2a3 h5h4 e3e4",
       Black, 75, 6},
  };
  for (const Game& game : games) {
    NewEngine();
    std::vector<std::string> moves;
    std::istringstream words(game.moves);
    for (std::string move; words >> move;) moves.push_back(move);
    std::string played;
    for (size_t k = 0; k <= moves.size(); ++k) {
      if (k >= game.firstSearched && static_cast<int>(k % 2) == game.engineSide)
        SearchAndJudge("position startpos moves" + played, game.depth);
      if (k < moves.size()) played += " " + moves[k];
    }
    for (int depth = 1; depth <= 7; ++depth) SearchAndJudge("position startpos moves" + played, depth);
  }
}

}  // namespace
