// Whole games of the engine against itself, two processes driven through UCI
// the way a tournament manager drives them: the whole game in every "position"
// command, small clocks or fixed limits, and pondering on the opponent's time.
// Every answer is checked against the engine's own move generator in this
// process, and every search must end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Think/Think.h"

namespace {

using namespace std::chrono_literals;

constexpr int MaxPlies = 50;
// Far beyond any search these games ask for, also in sanitizer builds.
constexpr auto SearchDeadline = 30s;

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

struct Answer {
  std::string move, ponder;  // "0000" as move when there is none
};

// "bestmove <move>" or "bestmove <move> ponder <move>".
std::optional<Answer> ParseAnswer(const std::string& line) {
  const std::string head = "bestmove ", mark = " ponder ";
  if (!line.starts_with(head)) return std::nullopt;
  const std::string rest = line.substr(head.size());
  const size_t at = rest.find(mark);
  const Answer answer{rest.substr(0, at), at == std::string::npos ? "" : rest.substr(at + mark.size())};
  const auto word = [](const std::string& text) { return !text.empty() && text.find(' ') == std::string::npos; };
  if (!word(answer.move) || (at != std::string::npos && !word(answer.ponder))) return std::nullopt;
  return answer;
}

// One side of the game: an engine process and what it is pondering on.
class Player {
 public:
  Player(std::string fen, std::string go, bool ponder) : fen_(std::move(fen)), go_(std::move(go)), ponder_(ponder) {
    EXPECT_TRUE(engine_.Started());
    Send("uci");
    Send("setoption name OwnBook value false");
    Send(std::string("setoption name Ponder value ") + (ponder_ ? "true" : "false"));
    EXPECT_TRUE(engine_.WaitForLine("uciok"));
  }

  // The player's move after the game's moves, from a ponder search when the
  // opponent played the expected move, else from a new search.
  Answer Move(const std::vector<std::string>& moves) {
    if (!pondered_.empty()) {
      const bool hit = moves.back() == pondered_;
      Send(hit ? "ponderhit" : "stop");
      const Answer answer = Await(ponderGame_);
      pondered_.clear();
      if (hit) return Keep(answer, moves);
    }
    Send(PositionCommand(moves));
    Send(go_);
    return Keep(Await(moves), moves);
  }

  // Ends a ponder search still running at the end of the game, then the process.
  void Quit() {
    if (!pondered_.empty()) {
      Send("stop");
      Await(ponderGame_);
    }
    Send("quit");
    EXPECT_EQ(engine_.WaitExit(), std::optional<int>(0));
  }

 private:
  void Send(const std::string& line) { EXPECT_TRUE(engine_.Send(line)) << line; }

  std::string PositionCommand(const std::vector<std::string>& moves) const {
    std::string command = fen_ == StartFEN ? "position startpos" : "position fen " + fen_;
    if (!moves.empty()) command += " moves";
    for (const std::string& m : moves) command += " " + m;
    return command;
  }

  // The answer of the search running on the game's moves, checked as legal.
  Answer Await(const std::vector<std::string>& moves) {
    std::vector<std::string> info;
    const auto line = engine_.WaitForLine("bestmove", SearchDeadline, &info);
    EXPECT_TRUE(line) << "no answer after " << PositionCommand(moves);
    for (const std::string& l : info) EXPECT_FALSE(l.starts_with("info string")) << l;
    const auto answer = ParseAnswer(line.value_or(""));
    if (!answer) {
      ADD_FAILURE() << "not an answer: " << line.value_or("");
      return {"0000", ""};
    }
    const auto legal = LegalMoves(fen_, moves);
    if (legal.empty()) {
      EXPECT_EQ(*line, "bestmove 0000");
      return *answer;
    }
    EXPECT_TRUE(Contains(legal, answer->move)) << *line << " after " << PositionCommand(moves);
    if (!answer->ponder.empty()) {
      std::vector<std::string> next = moves;
      next.push_back(answer->move);
      EXPECT_TRUE(Contains(LegalMoves(fen_, next), answer->ponder)) << *line << " after " << PositionCommand(moves);
    }
    EXPECT_TRUE(ponder_ || answer->ponder.empty()) << *line;
    return *answer;
  }

  // Starts pondering on the answer's ponder move, when there is one.
  Answer Keep(const Answer& answer, const std::vector<std::string>& moves) {
    if (!ponder_ || answer.ponder.empty()) return answer;
    ponderGame_ = moves;
    ponderGame_.push_back(answer.move);
    ponderGame_.push_back(answer.ponder);
    pondered_ = answer.ponder;
    Send(PositionCommand(ponderGame_));
    Send("go ponder " + go_.substr(std::string("go ").size()));
    return answer;
  }

  EngineProcess engine_;
  std::string fen_, go_;
  bool ponder_;
  std::string pondered_;                 // the move the running ponder search expects
  std::vector<std::string> ponderGame_;  // the moves it searches after
};

struct GameCase {
  const char* name;
  const char* fen;
  const char* go;
  bool ponder;
};

void PrintTo(const GameCase& c, std::ostream* os) { *os << c.name; }

class Game : public ::testing::TestWithParam<GameCase> {};

TEST_P(Game, EveryMoveIsLegalAndEverySearchEnds) {
  const GameCase& c = GetParam();
  const int firstSide = std::string(c.fen).find(" b ") != std::string::npos ? 1 : 0;
  Player players[2] = {Player(c.fen, c.go, c.ponder), Player(c.fen, c.go, c.ponder)};
  std::vector<std::string> moves;
  for (int ply = 0; ply < MaxPlies; ++ply) {
    const Answer answer = players[(firstSide + ply) % 2].Move(moves);
    if (HasFailure() || answer.move == "0000") break;  // a failure, or mate or stalemate
    moves.push_back(answer.move);
  }
  for (Player& player : players) player.Quit();

  std::string game;
  for (const std::string& m : moves) game += m + " ";
  RecordProperty("moves", game);
  EXPECT_GE(moves.size(), 1u) << game;
}

INSTANTIATE_TEST_SUITE_P(
    , Game,
    ::testing::Values(GameCase{"StartPositionFixedDepth", StartFEN, "go depth 4", false},
                      GameCase{"QueensGambitMoveTime", "rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq - 0 2",
                               "go movetime 40", true},
                      GameCase{"MiddlegameNodeLimit",
                               "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 0 5",
                               "go nodes 20000", true},
                      GameCase{"PawnRaceOnTheClock", "8/1p3k2/8/P7/8/8/5Kp1/8 b - - 0 1",
                               "go wtime 2000 btime 2000 winc 20 binc 20", true},
                      GameCase{"MatingAttackMovesToGo", "6k1/5ppp/8/8/8/1Q6/5PPP/3R2K1 w - - 0 1",
                               "go wtime 3000 btime 3000 movestogo 20", false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
