// Searching seen from a GUI: "go" in its forms, the "info" lines, "bestmove",
// "stop" and "ponderhit", and the other commands arriving while a search runs,
// all through the engine executable's standard input and output. Answers are
// judged in this process with the engine's own move generator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// How long a search that must not answer yet is watched for a "bestmove".
constexpr auto QuietPeriod = 400ms;

constexpr const char* BackRankMate = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";  // a1a8 mates
constexpr const char* PromotionMate = "k7/2P5/1K6/8/8/8/8/8 w - - 0 1";       // c7c8q (or r) mates
constexpr const char* MatedInOne = "k7/8/1K6/8/8/8/8/7R b - - 0 1";           // only a8b8, then h1h8 mates
constexpr const char* Checkmated = "6k1/5ppp/8/8/8/8/5PPP/r5K1 w - - 0 1";    // white is mated
constexpr const char* Stalemated = "k7/8/1Q6/8/8/8/8/7K b - - 0 1";           // black has no move
constexpr const char* KingInCheck = "4k3/8/8/8/8/8/8/r3K2R w K - 0 1";        // only the king may move
constexpr const char* RookEnding = "8/8/8/4k3/8/8/8/R3K3 w Q - 0 1";          // deep searches are cheap
constexpr const char* Middlegame = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1";

bool IsLegal(const std::string& move, const std::string& fen, const std::vector<std::string>& before = {}) {
  const auto legal = LegalMoves(fen, before);
  return std::find(legal.begin(), legal.end(), move) != legal.end();
}

// Whether the move leaves the other side checkmated.
bool Mates(const std::string& move, const std::string& fen) {
  if (!IsLegal(move, fen) || !LegalMoves(fen, {move}).empty()) return false;
  return IsAttacked(Root(), Root().Side, OwnKing);  // LegalMoves left the position after the move set up
}

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(bytes.substr(start, end - start));
  return lines;
}

int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

// The words of a line between single spaces; a trailing space gives an empty last word.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t end; (end = line.find(' ', start)) != std::string::npos; start = end + 1)
    words.push_back(line.substr(start, end - start));
  words.push_back(line.substr(start));
  return words;
}

bool IsNumber(const std::string& text, bool mayBeNegative = false) {
  const size_t first = mayBeNegative && text.starts_with('-') ? 1 : 0;
  return text.size() > first && text.find_first_not_of("0123456789", first) == std::string::npos;
}

// A move in UCI text: two squares, then a promotion letter when allowed.
bool IsMoveText(const std::string& text, bool promotionAllowed) {
  const auto square = [&](size_t i) {
    return text[i] >= 'a' && text[i] <= 'h' && text[i + 1] >= '1' && text[i + 1] <= '8';
  };
  const bool promotion = promotionAllowed && text.size() == 5 && std::string("qrbn").find(text[4]) != std::string::npos;
  return (text.size() == 4 || promotion) && square(0) && square(2);
}

// "bestmove <move>" or "bestmove <move> ponder <move>".
struct Answer {
  std::string move, ponder;
};

std::optional<Answer> ParseAnswer(const std::string& line) {
  const auto w = Words(line);
  if (w[0] != "bestmove" || w.size() < 2 || w[1].empty()) return std::nullopt;
  if (w.size() == 2) return Answer{w[1], ""};
  if (w.size() == 4 && w[2] == "ponder" && !w[3].empty()) return Answer{w[1], w[3]};
  return std::nullopt;
}

// "info currmove <m> currmovenumber <n> depth <d> seldepth <s> nodes <n> time <ms> nps <n>
// score <cp x|mate y>[ lowerbound| upperbound] pv <m> ... "
struct Report {
  std::string currmove;
  int number = 0, depth = 0, seldepth = 0;
  long long nodes = 0, time = 0, nps = 0;
  std::string score;
  std::string bound;  // "lowerbound", "upperbound" or empty for an exact score
  std::vector<std::string> pv;
};

std::optional<Report> ParseReport(const std::string& line) {
  const auto w = Words(line);
  const std::vector<std::string> keys = {"info", "currmove", "currmovenumber", "depth", "seldepth",
                                         "nodes", "time",     "nps",            "score"};
  if (w.size() < 21 || w.back() != "") return std::nullopt;  // the pv ends with a space
  for (size_t k = 0; k < keys.size(); ++k)
    if (w[k == 0 ? 0 : 2 * k - 1] != keys[k]) return std::nullopt;
  for (size_t k : {4, 6, 8, 10, 12, 14})
    if (!IsNumber(w[k])) return std::nullopt;
  if (!IsMoveText(w[2], true)) return std::nullopt;
  const bool mate = w[16] == "mate";
  if ((!mate && w[16] != "cp") || !IsNumber(w[17], true) || (mate && std::stoi(w[17]) == 0)) return std::nullopt;
  size_t k = 18;
  std::string bound;
  if (w[k] == "lowerbound" || w[k] == "upperbound") bound = w[k++];
  if (w[k++] != "pv") return std::nullopt;
  Report r{w[2], std::stoi(w[4]), std::stoi(w[6]), std::stoi(w[8]), std::stoll(w[10]), std::stoll(w[12]),
           std::stoll(w[14]), w[16] + " " + w[17], bound, {}};
  for (; k + 1 < w.size(); ++k) {
    if (!IsMoveText(w[k], true)) return std::nullopt;
    r.pv.push_back(w[k]);
  }
  if (r.pv.empty()) return std::nullopt;
  return r;
}

std::vector<Report> Reports(const std::vector<std::string>& lines) {
  std::vector<Report> reports;
  for (const std::string& line : lines)
    if (auto r = ParseReport(line)) reports.push_back(*r);
  return reports;
}

// The iteration of "info depth <d> currmove <m> currmovenumber <n>", 0 for other lines.
int CurrentMoveDepth(const std::string& line) {
  const auto w = Words(line);
  const bool form = w.size() == 7 && w[0] == "info" && w[1] == "depth" && IsNumber(w[2]) && w[3] == "currmove" &&
                    IsMoveText(w[4], true) && w[5] == "currmovenumber" && IsNumber(w[6]);
  return form ? std::stoi(w[2]) : 0;
}

// What a search of a position without legal moves says instead of searching.
std::string NoMoveLine(const std::string& fen) {
  LegalMoves(fen);  // sets the position up
  return IsAttacked(Root(), Root().Side, OwnKing) ? "info depth 0 score mate 0" : "info depth 0 score cp 0";
}

// Whether the moves can be played one after the other from fen; a line that
// reaches mate or stalemate therefore ends there.
bool IsLegalLine(const std::vector<std::string>& moves, const std::string& fen) {
  for (size_t k = 0; k < moves.size(); ++k)
    if (!IsLegal(moves[k], fen, std::vector<std::string>(moves.begin(), moves.begin() + k))) return false;
  return true;
}

// Checks every output line of one search from fen: report, current-move and
// speed lines in their exact forms, and the reports in the order a deepening
// search makes them. A current move is a legal move, promotion letter and
// all, numbered among the legal moves in the order they are searched.
void CheckInfoLines(const std::vector<std::string>& lines, const std::string& fen) {
  const auto legal = LegalMoves(fen);
  const auto isLegal = [&](const std::string& move) { return std::find(legal.begin(), legal.end(), move) != legal.end(); };
  if (legal.empty()) {
    EXPECT_EQ(lines, std::vector<std::string>{NoMoveLine(fen)}) << "a position without moves is not searched";
    return;
  }
  int lastDepth = 0;
  long long lastNodes = 0, lastTime = 0;
  int currentDepth = 0, currentNumber = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    const auto w = Words(line);
    if (auto r = ParseReport(line)) {
      EXPECT_EQ(r->pv[0], r->currmove);
      EXPECT_TRUE(isLegal(r->pv[0]));
      EXPECT_TRUE(IsLegalLine(r->pv, fen)) << "the pv is not a line of legal moves";
      EXPECT_TRUE(r->number >= 1 && r->number <= static_cast<int>(legal.size()));
      EXPECT_TRUE(r->depth >= 1 && r->depth <= 50);
      EXPECT_GE(r->depth, lastDepth);
      EXPECT_GE(r->nodes, lastNodes);
      EXPECT_GE(r->time, lastTime) << "the search's clock ran backwards";
      EXPECT_EQ(r->nps, r->nodes * 1000 / std::max(r->time, 1LL));
      EXPECT_LE(r->pv.size(), 50u);
      lastDepth = r->depth;
      lastNodes = r->nodes;
      lastTime = r->time;
    } else if (const int depth = CurrentMoveDepth(line)) {
      EXPECT_TRUE(depth >= 7 && depth <= 50);
      EXPECT_TRUE(isLegal(w[4])) << "the current move is no move of the position";
      // Each iteration counts its moves from 1 (a re-search of the same
      // iteration starts again), one more for each move.
      const int number = std::stoi(w[6]);
      if (depth != currentDepth || number == 1) currentNumber = 0;
      EXPECT_EQ(number, currentNumber + 1);
      currentDepth = depth;
      currentNumber = number;
    } else if (w.size() == 7 && w[0] == "info" && w[1] == "nps" && IsNumber(w[2]) && w[3] == "nodes" &&
               IsNumber(w[4]) && w[5] == "time" && IsNumber(w[6])) {
      EXPECT_EQ(std::stoll(w[4]) % 200000, 0);
      EXPECT_GE(std::stoll(w[6]), lastTime) << "the search's clock ran backwards";
      lastTime = std::stoll(w[6]);
    } else {
      ADD_FAILURE() << "not an info line of a search";
    }
  }
}

// One engine process per test, in UCI mode with the book off.
class SearchProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine.Started());
    Send({"uci", "setoption name OwnBook value false"});
    ASSERT_TRUE(engine.WaitForLine("uciok"));
    Ask({});
  }

  void Send(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) ASSERT_TRUE(engine.Send(line)) << line;
  }

  // Sends the commands and "isready"; the output lines before "readyok".
  std::vector<std::string> Ask(const std::vector<std::string>& commands) {
    std::vector<std::string> lines;
    EXPECT_TRUE(engine.Ask(commands, &lines)) << "no readyok";
    return lines;
  }

  // Waits for the "bestmove" line; the lines before it go to info.
  std::string AwaitAnswer(std::vector<std::string>* info = nullptr) {
    const auto best = engine.WaitForLine("bestmove", EngineProcess::DefaultTimeout, info);
    EXPECT_TRUE(best) << "no bestmove";
    return best.value_or("");
  }

  // Sets up fen, runs the go command to its end and checks the answer is a
  // legal move (with a legal ponder move) and the info lines well formed.
  Answer Search(const std::string& fen, const std::string& go, std::vector<std::string>* info = nullptr) {
    std::vector<std::string> lines;
    Send({"position fen " + fen, go});
    const std::string line = AwaitAnswer(&lines);
    CheckInfoLines(lines, fen);
    if (info) *info = lines;
    const auto answer = ParseAnswer(line);
    EXPECT_TRUE(answer) << line;
    if (!answer) return {};
    EXPECT_TRUE(IsLegal(answer->move, fen)) << line;
    if (!answer->ponder.empty()) {
      EXPECT_TRUE(IsLegal(answer->ponder, fen, {answer->move})) << line;
    }
    return *answer;
  }

  // Watches the engine for a while; fails on a "bestmove" and returns what came.
  std::vector<std::string> ExpectNoAnswer() {
    const auto lines = SplitLines(engine.ReadFor(QuietPeriod));
    EXPECT_EQ(CountPrefix(lines, "bestmove"), 0) << "answered before being released";
    return lines;
  }

  EngineProcess engine;
};

TEST_F(SearchProtocol, DepthSearchEndsAtThatDepthWithALegalMove) {
  struct Case {
    std::string fen;
    int depth;
  };
  const std::vector<Case> cases = {
      {StartFEN, 1},
      {StartFEN, 4},
      {Middlegame, 3},
      {KingInCheck, 3},
      {RookEnding, 8},  // iterations 7 and 8 name each root move first
      // Promotions among the current moves, and a king move to an attacked square among the generated ones.
      {"4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1", 8},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen + " depth " + std::to_string(c.depth));
    std::vector<std::string> info;
    const Answer answer = Search(c.fen, "go depth " + std::to_string(c.depth), &info);
    const auto reports = Reports(info);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().depth, c.depth);
    EXPECT_EQ(reports.back().pv[0], answer.move);
    for (int d = 1; d <= c.depth; ++d) {
      EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [d](const Report& r) { return r.depth == d; }))
          << "no report of iteration " << d;
      if (d >= 7) {
        EXPECT_GT(CountPrefix(info, "info depth " + std::to_string(d) + " currmove "), 0);
      }
    }
  }
}

TEST_F(SearchProtocol, MatesAreFoundAndScoredInMoves) {
  struct Case {
    const char* fen;
    const char* score;  // of the last report
    bool mates;         // the answer mates at once
  };
  const std::vector<Case> cases = {
      {BackRankMate, "mate 1", true},
      {PromotionMate, "mate 1", true},
      {MatedInOne, "mate -1", false},
      {"7k/8/8/8/8/8/R7/1R5K w - - 0 1", "mate 2", false},  // a2a7, then b1b8 mates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    std::vector<std::string> info;
    const Answer answer = Search(c.fen, "go depth 4", &info);
    const auto reports = Reports(info);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().score, c.score);
    // The line runs to the mate and stops there: mate in n is 2n - 1 plies
    // when giving it, 2n when receiving it.
    const int n = std::stoi(reports.back().score.substr(5));
    EXPECT_EQ(static_cast<int>(reports.back().pv.size()), n > 0 ? 2 * n - 1 : -2 * n);
    EXPECT_TRUE(LegalMoves(c.fen, reports.back().pv).empty());
    if (c.mates) {
      EXPECT_TRUE(Mates(answer.move, c.fen)) << answer.move;
      EXPECT_EQ(answer.ponder, "");  // the mated side has no reply to ponder on
    }
  }
}

// The deepest iteration that the lines show.
int LastIteration(const std::vector<std::string>& lines) {
  int last = 0;
  for (const std::string& line : lines) {
    last = std::max(last, CurrentMoveDepth(line));
    if (auto r = ParseReport(line)) last = std::max(last, r->depth);
  }
  return last;
}

// A position without legal moves is not searched: one line says how the game
// ended, then the null move, held like any answer of an infinite or pondering
// search until "stop" or "ponderhit".
TEST_F(SearchProtocol, NoLegalMoveIsReportedAndAnsweredWithTheNullMove) {
  for (const char* fen : {Checkmated, Stalemated}) {
    for (const char* go : {"go depth 5", "go depth 9", "go nodes 1", "go wtime 1000 btime 1000", "go"}) {
      SCOPED_TRACE(std::string(fen) + " " + go);
      std::vector<std::string> info;
      Send({std::string("position fen ") + fen, go});
      EXPECT_EQ(AwaitAnswer(&info), "bestmove 0000");
      CheckInfoLines(info, fen);
    }
    for (const char* release : {"stop", "ponderhit"}) {
      SCOPED_TRACE(std::string(fen) + " until " + release);
      Send({std::string("position fen ") + fen, std::string(release) == "stop" ? "go infinite" : "go ponder"});
      EXPECT_EQ(ExpectNoAnswer(), std::vector<std::string>{NoMoveLine(fen)});
      Send({release});
      std::vector<std::string> info;
      EXPECT_EQ(AwaitAnswer(&info), "bestmove 0000");
      EXPECT_TRUE(info.empty());
    }
  }
}

// A search cut off before any root move was finished still answers a legal move.
TEST_F(SearchProtocol, NodeLimitsAnswerALegalMove) {
  for (const char* fen : {StartFEN, KingInCheck, Middlegame, PromotionMate}) {
    for (int nodes : {1, 2, 3, 10, 500, 20000}) {
      SCOPED_TRACE(std::string(fen) + " nodes " + std::to_string(nodes));
      Search(fen, "go nodes " + std::to_string(nodes));
    }
  }
}

TEST_F(SearchProtocol, PonderMoveOnlyWhenTheLineHasOneAndPonderIsOn) {
  EXPECT_EQ(Search(StartFEN, "go depth 1").ponder, "");  // a one-move line
  EXPECT_NE(Search(StartFEN, "go depth 3").ponder, "");
  EXPECT_NE(Search(MatedInOne, "go depth 3").ponder, "");
  Send({"setoption name Ponder value false"});
  EXPECT_EQ(Search(StartFEN, "go depth 3").ponder, "");
  EXPECT_EQ(Search(MatedInOne, "go depth 3").ponder, "");
  Send({"setoption name Ponder value true"});
  EXPECT_NE(Search(StartFEN, "go depth 3").ponder, "");
}

// The limits of "go" as the last report shows them: later values win, depth
// keeps its low eight bits, words that are no keyword are passed over, and a
// value that is missing or not a whole number leaves the limit as it was.
TEST_F(SearchProtocol, GoKeywordsSetTheDepthTheSearchStopsAt) {
  const std::vector<std::string> commands = {
      "go depth 2",
      "GO DEPTH 2",
      "go depth 5 depth 2",
      "go depth 258",
      "go depth -254",
      "go depth 2 depth",
      "go depth 2 depth x",
      "go depth 2 depth 3.5",
      "go depth 2 depth 3abc",
      "go searchmoves e2e4 d2d4 depth 2",
      "go mate 5 depth 2",
      "go woforce depth 2",
      "go depth 2 nodes",
      "go depth 2 wtime x btime y movetime z",
      "go  depth 2",
  };
  for (const std::string& go : commands) {
    SCOPED_TRACE(go);
    std::vector<std::string> info;
    Search(StartFEN, go, &info);
    const auto reports = Reports(info);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().depth, 2);
  }
}

// "go searchmoves": only the listed legal moves are searched and answered,
// also when the best move of the position is not among them.
TEST_F(SearchProtocol, SearchMovesRestrictTheRootMoves) {
  struct Case {
    const char* fen;
    std::string go;
    std::vector<std::string> allowed;  // empty: every legal move
  };
  const std::vector<Case> cases = {
      {BackRankMate, "go depth 4 searchmoves h2h3 g1f1", {"h2h3", "g1f1"}},  // a1a8 mates, but is not asked for
      {BackRankMate, "go searchmoves g2g3 depth 3", {"g2g3"}},               // other limits after the moves
      {BackRankMate, "go depth 3 searchmoves a1a9 e2e4 h2h4 h2h4", {"h2h4"}},  // no such move, no such piece
      {BackRankMate, "go depth 3 searchmoves e2e4", {}},                     // nothing legal: every move
      {PromotionMate, "go depth 3 searchmoves c7c8n c7c8b", {"c7c8n", "c7c8b"}},
      {Middlegame, "go nodes 20000 searchmoves a2a3 h2h4", {"a2a3", "h2h4"}},
      {KingInCheck, "go depth 3 searchmoves e1d1 e1e2 h1h8", {"e1e2"}},  // the others leave the king attacked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.go);
    const auto allowed = c.allowed.empty() ? LegalMoves(c.fen) : c.allowed;
    const auto isAllowed = [&](const std::string& move) {
      return std::find(allowed.begin(), allowed.end(), move) != allowed.end();
    };
    std::vector<std::string> info;
    const Answer answer = Search(c.fen, c.go, &info);
    EXPECT_TRUE(isAllowed(answer.move)) << answer.move;
    for (const Report& r : Reports(info)) EXPECT_TRUE(isAllowed(r.pv[0])) << r.pv[0];
    for (const std::string& line : info) {
      if (CurrentMoveDepth(line)) {
        EXPECT_TRUE(isAllowed(Words(line)[4])) << line;
      }
    }
    if (c.allowed.empty()) {
      EXPECT_TRUE(Mates(answer.move, c.fen)) << answer.move;
    }
  }
}

// "go mate n" ends the search at the first iteration that finds a mate in at
// most n moves, and reports it; otherwise the other limits rule.
TEST_F(SearchProtocol, GoMateStopsAtAMateWithinTheMoves) {
  constexpr const char* MateInTwo = "7k/8/8/8/8/8/R7/1R5K w - - 0 1";  // a2a7, then b1b8 mates
  struct Case {
    const char* fen;
    std::string go;
    std::string lastScore;  // of the last report
    int lastDepth;          // 0: any depth up to 2n + 1
  };
  const std::vector<Case> cases = {
      {BackRankMate, "go mate 1", "mate 1", 0},
      {MateInTwo, "go mate 2", "mate 2", 0},
      {MateInTwo, "go mate 3", "mate 2", 0},  // a shorter mate than asked for ends it too
      {MateInTwo, "go mate 1 depth 5", "mate 2", 5},  // too long a mate: the depth ends it
      {MatedInOne, "go mate 1 depth 4", "mate -1", 4},  // being mated is not the mate asked for
      {MateInTwo, "go mate 2 depth 1", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.go);
    std::vector<std::string> info;
    const Answer answer = Search(c.fen, c.go, &info);
    const auto reports = Reports(info);
    ASSERT_FALSE(reports.empty());
    if (!c.lastScore.empty()) {
      EXPECT_EQ(reports.back().score, c.lastScore);
    }
    const int n = std::stoi(c.go.substr(8));
    if (c.lastDepth != 0) {
      EXPECT_EQ(LastIteration(info), c.lastDepth);
    } else {
      EXPECT_LE(LastIteration(info), 2 * n + 1);
      EXPECT_EQ(answer.move, reports.back().pv[0]);
    }
  }
}

TEST_F(SearchProtocol, TimedSearchesEndByThemselves) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {StartFEN, "go wtime 1000 btime 1000"},
      {StartFEN, "go wtime 300 btime 300 winc 100 binc 100"},
      {Middlegame, "go wtime 2000 btime 1 movestogo 1"},
      {Middlegame, "go movetime 200"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "go wtime 1 btime 1000 movestogo 5"},
      {RookEnding, "go wtime 50 btime 50"},
      {StartFEN, "go wtime -100 btime -100"},
      // Clocks that once meant "no limit": a budget rounded down to 0, no own
      // time but increments, only the opponent's clock.
      {StartFEN, "go wtime 1 btime 1"},
      {StartFEN, "go wtime 0 btime 0 winc 100 binc 100"},
      {StartFEN, "go btime 5000"},
  };
  for (const auto& [fen, go] : cases) {
    SCOPED_TRACE(fen + " " + go);
    Search(fen, go);
  }
}

// Under "go infinite" and "go ponder" the answer waits for "stop" (or
// "ponderhit"), also when the search is over early; "isready" is answered in
// the meantime.
TEST_F(SearchProtocol, InfiniteAndPonderSearchesAnswerOnlyWhenReleased) {
  struct Case {
    const char* fen;
    std::string go;
    std::vector<std::string> releases;  // the last one must bring the answer
  };
  const std::vector<Case> cases = {
      {StartFEN, "go infinite", {"stop"}},
      {StartFEN, "go infinite", {"ponderhit", "stop"}},
      {StartFEN, "go infinite depth 1", {"stop"}},  // over after one iteration
      {RookEnding, "go infinite nodes 3000", {"stop"}},
      {RookEnding, "go infinite movetime 50", {"stop"}},
      {Checkmated, "go infinite", {"stop"}},  // fifty empty iterations
      {StartFEN, "go ponder", {"stop"}},
      {Middlegame, "go ponder wtime 1000 btime 1000", {"ponderhit"}},  // then its own clock ends it
      {Middlegame, "go ponder wtime 100000 btime 100000", {"stop"}},
      {RookEnding, "go ponder nodes 3000", {"ponderhit"}},
      {Stalemated, "go ponder", {"ponderhit"}},
      // Pondering goes past the depth asked for: the ponderhit ends it with
      // the iteration under way.
      {Middlegame, "go ponder depth 3", {"ponderhit"}},
      {BackRankMate, "go infinite mate 1", {"stop"}},  // the mate ends the search, not the wait
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.go);
    Send({std::string("position fen ") + c.fen, c.go});
    std::vector<std::string> lines = ExpectNoAnswer();
    std::vector<std::string> ready;
    Send({"isready"});
    EXPECT_TRUE(engine.WaitForLine("readyok", EngineProcess::DefaultTimeout, &ready));
    EXPECT_EQ(CountPrefix(ready, "bestmove"), 0);
    lines.insert(lines.end(), ready.begin(), ready.end());
    for (size_t i = 0; i + 1 < c.releases.size(); ++i) {
      Send({c.releases[i]});
      const auto more = ExpectNoAnswer();
      lines.insert(lines.end(), more.begin(), more.end());
    }
    Send({c.releases.back()});
    const std::string best = AwaitAnswer(&lines);
    CheckInfoLines(lines, c.fen);
    const auto legal = LegalMoves(c.fen);
    if (legal.empty()) {
      EXPECT_EQ(best, "bestmove 0000");
    } else {
      const auto answer = ParseAnswer(best);
      ASSERT_TRUE(answer) << best;
      EXPECT_NE(std::find(legal.begin(), legal.end(), answer->move), legal.end()) << best;
    }
    EXPECT_EQ(CountPrefix(Ask({}), "bestmove"), 0);  // one answer only
  }
}

// "stop" in the same write as "go" reaches the search it belongs to.
TEST_F(SearchProtocol, StopRightAfterGoIsNeverLost) {
  const std::vector<std::string> forms = {"go infinite",
                                          "go ponder",
                                          "go",
                                          "go depth 40",
                                          "go ponder wtime 100000 btime 100000",
                                          "go infinite nodes 100000000"};
  constexpr int Rounds = 10;
  Send({"position startpos"});
  for (const std::string& go : forms) {
    SCOPED_TRACE(go);
    for (int round = 0; round < Rounds; ++round) {
      ASSERT_TRUE(engine.SendRaw(go + "\nstop\n"));
      const auto answer = ParseAnswer(AwaitAnswer());
      ASSERT_TRUE(answer);
      EXPECT_TRUE(IsLegal(answer->move, StartFEN)) << answer->move;
    }
    EXPECT_EQ(CountPrefix(Ask({}), "bestmove"), 0);
  }
}

// Commands that change or read what a search uses stop a running search first:
// its one answer comes out before the command acts.
class SearchProtocolInterrupt : public SearchProtocol {
 protected:
  // Starts an infinite search in a position that the commands below change.
  void StartInfinite() {
    Send({"position startpos moves e2e4 d7d5", "go infinite"});
    ExpectNoAnswer();
  }

  // Sends command during the search started last: its answer must come
  // first, after info lines only.
  void StopBy(const std::string& command) {
    Send({command});
    std::vector<std::string> before;
    const std::string best = AwaitAnswer(&before);
    const auto answer = ParseAnswer(best);
    EXPECT_TRUE(answer && IsLegal(answer->move, StartFEN, {"e2e4", "d7d5"})) << best;
    EXPECT_EQ(CountPrefix(before, "info "), static_cast<int>(before.size()));
  }

  // The command's own output, up to "readyok", sent during an infinite search.
  std::vector<std::string> Interrupt(const std::string& command) {
    StartInfinite();
    StopBy(command);
    return Ask({});
  }

  std::string Fen() {
    for (const std::string& line : Ask({"d"}))
      if (line.starts_with("Fen: ")) return line.substr(5);
    return "";
  }
};

// A new position, a new game and the options are for the next search: the
// running one goes on to its "stop" and answers for the position it searches.
TEST_F(SearchProtocolInterrupt, PositionsAndOptionsLeaveTheSearchRunning) {
  struct Case {
    std::string command;
    std::string fen;  // "d" after the answer
  };
  const std::vector<Case> cases = {
      {"position fen " + std::string(RookEnding), RookEnding},
      {"ucinewgame", StartFEN},
      {"position startpos moves g1f3", "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"},
      {"setoption name Ponder value false", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
      // A new table under a running search would be fatal: it comes after.
      {"setoption name Hash value 4", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
      {"setoption name Clear Hash", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    StartInfinite();
    Send({c.command});
    ExpectNoAnswer();
    StopBy("stop");
    EXPECT_EQ(Fen(), c.fen);
  }
  EXPECT_EQ(Search(StartFEN, "go depth 3").ponder, "") << "the Ponder option took effect after the search";
  Search(Middlegame, "go depth 4");
}

// The debug commands stop the search and answer after it.
TEST_F(SearchProtocolInterrupt, DebugCommandsAndGoAnswerAfterTheSearch) {
  const auto board = Interrupt("d");
  ASSERT_EQ(board.size(), 10u);
  EXPECT_EQ(board[8], "Fen: rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
  const auto eval = Interrupt("eval");
  ASSERT_EQ(eval.size(), 1u);
  EXPECT_TRUE(eval[0].starts_with("Evaluation: ")) << eval[0];
  const auto perft = Interrupt("perft 1");
  ASSERT_FALSE(perft.empty());
  EXPECT_EQ(perft.back(), "Nodes searched: " + std::to_string(LegalMoves(StartFEN, {"e2e4", "d7d5"}).size()));

  // A second "go" ends a search without a limit of its own and starts its own.
  StartInfinite();
  StopBy("go depth 2");
  std::vector<std::string> lines;
  const std::string best = AwaitAnswer(&lines);
  const auto answer = ParseAnswer(best);
  ASSERT_TRUE(answer) << best;
  EXPECT_TRUE(IsLegal(answer->move, StartFEN, {"e2e4", "d7d5"})) << best;
  ASSERT_FALSE(Reports(lines).empty());
  EXPECT_EQ(Reports(lines).back().depth, 2);
}

TEST(SearchProtocolQuit, QuitOrEndOfInputDuringASearchExitsWithStatusZero) {
  struct Case {
    const char* fen;
    const char* go;
    bool closeInput;  // end of input instead of "quit"
  };
  const std::vector<Case> cases = {
      {StartFEN, "go infinite", false},   {StartFEN, "go ponder", false},
      {Middlegame, "go depth 40", false}, {Checkmated, "go infinite", false},  // over, answer held
      {StartFEN, "go infinite", true},    {RookEnding, "go ponder nodes 1000", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + " " + c.go + (c.closeInput ? " then end of input" : " then quit"));
    EngineProcess engine;
    ASSERT_TRUE(engine.Started());
    for (const std::string& line : std::vector<std::string>{"uci", "setoption name OwnBook value false",
                                                            std::string("position fen ") + c.fen, c.go})
      ASSERT_TRUE(engine.Send(line));
    engine.ReadFor(200ms);
    if (c.closeInput) {
      engine.CloseInput();
    } else {
      ASSERT_TRUE(engine.Send("quit"));
    }
    EXPECT_EQ(engine.WaitExit(), std::optional<int>(0));
  }
}

#ifdef TARNWICK_BOOK_TOOL
// An engine started in a folder of its own whose Tarnwick.bok the book tool
// built from games (BuildBook); the folder goes with the fixture.
class SearchProtocolBook : public ::testing::Test {
 protected:
  void BuildBook(const std::vector<std::string>& games) { ::BuildBook(scratch_.Path(), games); }
  ScratchDir scratch_;
  const std::string& dir_ = scratch_.Path();
};

// The book answers the moves of a game (a clock or a move time), with a line
// saying so and one with the move's static score; a book move is held like any
// other answer of a ponder search.
// Analysis is searched, in a book position too.
TEST_F(SearchProtocolBook, BookAnswersGameMovesAndAnalysisIsSearched) {
  ASSERT_NO_FATAL_FAILURE(BuildBook({"1. e4 e5 2. Nf3 *"}));
  EngineProcess engine(dir_);
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(engine.Send("uci"));
  ASSERT_TRUE(engine.WaitForLine("uciok"));
  struct Case {
    const char* moves;
    const char* go;
    const char* release;
    const char* answer;
  };
  for (const Case& c : {Case{"", "go movetime 1000", nullptr, "bestmove e2e4"},
                        Case{" moves e2e4", "go ponder wtime 1000 btime 1000", "ponderhit", "bestmove e7e5"},
                        Case{" moves e2e4 e7e5", "go wtime 1000 btime 1000", nullptr, "bestmove g1f3"}}) {
    SCOPED_TRACE(c.go);
    ASSERT_TRUE(engine.Send(std::string("position startpos") + c.moves));
    ASSERT_TRUE(engine.Send(c.go));
    std::vector<std::string> info;
    if (c.release) {
      info = SplitLines(engine.ReadFor(QuietPeriod));
      EXPECT_EQ(CountPrefix(info, "bestmove"), 0);
      ASSERT_TRUE(engine.Send(c.release));
    }
    EXPECT_EQ(engine.WaitForLine("bestmove", EngineProcess::DefaultTimeout, &info), std::optional<std::string>(c.answer));
    // Where the move came from, then its static score at depth 0.
    const std::string move = std::string(c.answer).substr(9);
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0], "info string book move " + move + ", 1 book line goes on with it");
    EXPECT_TRUE(info[1].starts_with("info depth 0 seldepth 0 nodes 0 time 0 nps 0 score cp ")) << info[1];
    EXPECT_TRUE(info[1].ends_with(" pv " + move)) << info[1];
  }
  // Analysis, restricted root moves or a mate to find ask for a search, not the book.
  for (const char* go : {"go depth 2", "go nodes 5000", "go", "go infinite", "go depth 2 searchmoves d2d4",
                         "go mate 1 depth 2", "go infinite movetime 1000"}) {
    SCOPED_TRACE(go);
    ASSERT_TRUE(engine.Send("position startpos"));
    ASSERT_TRUE(engine.Send(go));
    std::vector<std::string> info;
    const std::string text = go;
    if (text == "go" || text.starts_with("go infinite")) {  // searches until told to stop
      const auto report = engine.WaitForLine("info currmove ", EngineProcess::DefaultTimeout, &info);
      ASSERT_TRUE(report);
      info.push_back(*report);
      ASSERT_TRUE(engine.Send("stop"));
    }
    const auto best = engine.WaitForLine("bestmove", EngineProcess::DefaultTimeout, &info);
    ASSERT_TRUE(best);
    EXPECT_GT(CountPrefix(info, "info currmove "), 0);
    EXPECT_EQ(CountPrefix(info, "info string"), 0);
    if (std::string(go).ends_with("d2d4")) {
      EXPECT_TRUE(best->starts_with("bestmove d2d4")) << *best;
    }
  }
  ASSERT_TRUE(engine.Send("quit"));
  EXPECT_EQ(engine.WaitExit(), std::optional<int>(0));
}

// "book" reads the root position while the search plays on its own copy: it
// answers at once and the search goes on to the "stop" it was waiting for.
TEST_F(SearchProtocolBook, BookAnswersDuringASearchWithoutStoppingIt) {
  ASSERT_NO_FATAL_FAILURE(BuildBook({"1. e4 e5 2. Nf3 *", "1. e4 e5 2. Nf3 Nc6 *", "1. e4 e5 2. Bc4 *"}));
  EngineProcess engine(dir_);
  ASSERT_TRUE(engine.Started());
  // The book stays loaded with OwnBook off, and the search does not play from it.
  ASSERT_TRUE(engine.Ask({"uci", "setoption name OwnBook value false", "position startpos moves e2e4 e7e5"}, nullptr));
  for (const char* go : {"go infinite", "go ponder wtime 60000 btime 60000"}) {
    SCOPED_TRACE(go);
    ASSERT_TRUE(engine.Send(go));
    ASSERT_TRUE(engine.WaitForLine("info depth"));  // searching
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(engine.Send("book"));
      std::vector<std::string> lines;
      ASSERT_TRUE(engine.WaitForLine("f1c4 ", EngineProcess::DefaultTimeout, &lines));
      EXPECT_EQ(CountPrefix(lines, "g1f3 2"), 1);
      EXPECT_EQ(CountPrefix(lines, "bestmove"), 0);
    }
    EXPECT_EQ(CountPrefix(SplitLines(engine.ReadFor(QuietPeriod)), "bestmove"), 0) << "the search goes on";
    ASSERT_TRUE(engine.Send("stop"));
    EXPECT_TRUE(engine.WaitForLine("bestmove"));
  }
  ASSERT_TRUE(engine.Send("quit"));
  EXPECT_EQ(engine.WaitExit(), std::optional<int>(0));
}
#endif

}  // namespace
