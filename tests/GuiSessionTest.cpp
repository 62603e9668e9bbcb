// What the GUIs people use sent the engine, replayed from the transcripts in
// fixtures/gui-sessions/ (lines marked ">" with the seconds at which they
// came), and what each GUI needs of the answers: reports it can show (with
// their time and speed), every "go" answered once and in order, a search that
// runs its time when a GUI sends its position and "go" twice, analysis in a
// book position, and no line a GUI cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "TestUtil.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Sent {
  double at;  // seconds from the start, as recorded
  std::string line;
};

// The GUI's lines of a transcript: "<seconds> > <line>".
std::vector<Sent> SentLines(const std::string& name) {
  std::ifstream file(std::string(TARNWICK_FIXTURES) + "/gui-sessions/" + name);
  EXPECT_TRUE(file) << name;
  std::vector<Sent> lines;
  for (std::string text; std::getline(file, text);) {
    std::istringstream words(text);
    double at;
    std::string mark;
    if (text.starts_with("#") || !(words >> at >> mark) || mark != ">") continue;
    const size_t begin = text.find("> ") + 2;
    lines.push_back({at, begin <= text.size() ? text.substr(begin) : ""});
  }
  return lines;
}

bool IsMoveText(const std::string& t) {
  const auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  const auto rank = [](char c) { return c >= '1' && c <= '8'; };
  const bool promotion = t.size() == 5 && std::string("qrbn").find(t[4]) != std::string::npos;
  return (t.size() == 4 || promotion) && file(t[0]) && rank(t[1]) && file(t[2]) && rank(t[3]);
}

// A line of one of the forms a GUI reads.
bool Readable(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.empty() || line.back() == '\r') return false;
  if (w[0] == "id") return w.size() >= 3 && (w[1] == "name" || w[1] == "author");
  if (w[0] == "option") return w.size() >= 3 && w[1] == "name";
  if (w[0] == "uciok" || w[0] == "readyok") return w.size() == 1;
  if (w[0] == "info") return w.size() >= 2;
  if (w[0] == "bestmove")
    return (w.size() == 2 && IsMoveText(w[1])) || (w.size() == 4 && IsMoveText(w[1]) && w[2] == "ponder" && IsMoveText(w[3]));
  return false;
}

// The replay's clocks run ten times faster than the GUI's: the times of "go"
// are cut so (a move time of 5 s becomes 500 ms), and so are the pauses
// between lines, each at most 0.3 s.
constexpr int TimeScale = 10;

std::string Faster(const std::string& line) {
  if (!line.starts_with("go")) return line;
  std::istringstream words(line);
  std::string out, word;
  bool timeNext = false;
  while (words >> word) {
    if (timeNext && std::all_of(word.begin(), word.end(), ::isdigit)) word = std::to_string(std::stoll(word) / TimeScale);
    timeNext = word == "wtime" || word == "btime" || word == "winc" || word == "binc" || word == "movetime";
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

long long NumberAfter(const std::string& line, const std::string& key) {
  std::istringstream words(line);
  for (std::string word; words >> word;)
    if (word == key && words >> word) return std::stoll(word);
  return -1;
}

struct Received {
  double at;  // seconds since the replay began
  std::string line;
};

struct Replay {
  std::vector<Received> out;
  std::vector<std::pair<double, std::string>> gos;  // when each "go" was sent, and the line
};

// Sends the GUI's lines with their pauses (shortened), reading what comes
// meanwhile; then waits for the answers of the searches still running.
Replay Play(EngineProcess& engine, const std::vector<Sent>& sent) {
  Replay replay;
  const auto start = Clock::now();
  const auto now = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  std::string pending;
  // In slices of a few ms, so that each line is timed about when it came.
  const auto read = [&](std::chrono::milliseconds period) {
    for (const auto until = Clock::now() + period; Clock::now() < until;) {
      pending += engine.ReadFor(std::min<std::chrono::milliseconds>(period, 3ms));
      for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
        replay.out.push_back({now(), pending.substr(0, end)});
    }
  };
  double due = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    if (i > 0) due += std::min(sent[i].at - sent[i - 1].at, 3.0) / TimeScale;
    while (now() < due) read(std::chrono::milliseconds(std::max(1, static_cast<int>((due - now()) * 1000))));
    const std::string line = Faster(sent[i].line);
    if (line == "quit") break;
    if (line.starts_with("go")) replay.gos.push_back({now(), line});
    EXPECT_TRUE(engine.Send(line)) << line;
    // Analysis runs until the person has seen it: the replay's pause after
    // "go infinite" lasts at least until the first report (a slow build on a
    // busy machine may take longer than the shortened pause).
    if (line.find("infinite") != std::string::npos) {
      const size_t before = replay.out.size();
      const auto reported = [&] {
        return std::any_of(replay.out.begin() + static_cast<long>(before), replay.out.end(),
                           [](const Received& r) { return r.line.find(" pv ") != std::string::npos; });
      };
      const double asked = now();
      for (const auto deadline = Clock::now() + 30s; !reported() && Clock::now() < deadline;) read(5ms);
      due += now() - asked;
    }
    // A GUI waits for the answer to "isready" (a new table may take a while
    // in a slow build) before it goes on; the pauses after it count from then.
    if (line == "isready") {
      const auto readies = [&] {
        return std::count_if(replay.out.begin(), replay.out.end(), [](const Received& r) { return r.line == "readyok"; });
      };
      const long expected = std::count_if(sent.begin(), sent.begin() + static_cast<long>(i) + 1,
                                          [](const Sent& s) { return s.line == "isready"; });
      const double asked = now();
      for (const auto deadline = Clock::now() + 60s; readies() < expected && Clock::now() < deadline;) read(5ms);
      due += now() - asked;
    }
  }
  const auto answers = [&] {
    return std::count_if(replay.out.begin(), replay.out.end(), [](const Received& r) { return r.line.starts_with("bestmove"); });
  };
  // The searches end by themselves, but for a last one without a limit of its
  // own, which waits for the "stop" the GUI would send once the others have answered.
  const auto waitForAnswers = [&](size_t count) {
    for (const auto deadline = Clock::now() + 30s; answers() < static_cast<long>(count) && Clock::now() < deadline;)
      read(20ms);
  };
  const std::string last = replay.gos.empty() ? "" : replay.gos.back().second;
  if (last.find("infinite") != std::string::npos || last.find("ponder") != std::string::npos) {
    waitForAnswers(replay.gos.size() - 1);
    read(100ms);
    EXPECT_TRUE(engine.Send("stop"));
  }
  waitForAnswers(replay.gos.size());
  engine.Send("quit");
  read(100ms);
  return replay;
}

// A folder with a book of a few openings, so that the start position and
// 1. e4 are book positions.
class GuiSessions : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef TARNWICK_BOOK_TOOL
    ASSERT_NO_FATAL_FAILURE(
        BuildBook(scratch_.Path(), {"1. e4 e5 2. Nf3 Nc6 *", "1. e4 c5 2. Nf3 *", "1. d4 d5 2. c4 *", "1. a4 e5 *"}));
#endif
  }
  ScratchDir scratch_;
  const std::string& dir_ = scratch_.Path();
};

TEST_F(GuiSessions, EachGuiGetsWhatItNeeds) {
  for (const char* name : {"chessx.txt", "gnome-chess.txt", "knights.txt", "pychess.txt",
                           "scid-analysis-and-finish-game.txt", "xboard-polyglot.txt"}) {
    SCOPED_TRACE(name);
    const std::vector<Sent> sent = SentLines(name);
    ASSERT_FALSE(sent.empty());
    EngineProcess engine(dir_);
    ASSERT_TRUE(engine.Started());
    const Replay replay = Play(engine, sent);

    // Every line is one a GUI reads.
    for (const Received& r : replay.out) EXPECT_TRUE(Readable(r.line)) << r.line;

    // Reports carry their time and speed after the nodes; times never fall within a search.
    long long lastTime = 0;
    for (const Received& r : replay.out) {
      if (r.line.starts_with("bestmove")) lastTime = 0;
      if (!r.line.starts_with("info") || r.line.starts_with("info string") || r.line.find(" nodes ") == std::string::npos)
        continue;
      const long long time = NumberAfter(r.line, "time");
      EXPECT_GE(time, lastTime) << r.line;
      EXPECT_GE(NumberAfter(r.line, "nps"), 0) << r.line;
      EXPECT_LT(r.line.find(" nodes "), r.line.find(" time ")) << r.line;
      lastTime = time;
    }

    // Every "go" gets one answer, in order, each after its own "go"; a search
    // given a move time takes a good part of it, even when a second "go"
    // came meanwhile; "go infinite" shows its analysis before its answer.
    std::vector<double> answers;
    std::vector<size_t> answerLines;
    for (size_t k = 0; k < replay.out.size(); ++k)
      if (replay.out[k].line.starts_with("bestmove")) {
        answers.push_back(replay.out[k].at);
        answerLines.push_back(k);
      }
    ASSERT_EQ(answers.size(), replay.gos.size());
    for (size_t k = 0; k < answers.size(); ++k) {
      const auto& [sentAt, go] = replay.gos[k];
      SCOPED_TRACE(go);
      EXPECT_GT(answers[k], sentAt);
      const double began = std::max(sentAt, k > 0 ? answers[k - 1] : 0.0);
      const long long movetime = NumberAfter(go, "movetime");
      if (movetime > 0) {
        EXPECT_GE(answers[k] - began, movetime / 2000.0) << "answered too soon";
      }
      if (go.find("infinite") != std::string::npos) {
        const size_t from = k > 0 ? answerLines[k - 1] : 0;
        const bool reported = std::any_of(replay.out.begin() + static_cast<long>(from),
                                          replay.out.begin() + static_cast<long>(answerLines[k]),
                                          [](const Received& r) { return r.line.find(" pv ") != std::string::npos; });
        EXPECT_TRUE(reported) << "no analysis before the answer";
      }
    }
  }
}

}  // namespace
