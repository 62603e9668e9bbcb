// tarnwick_stress: the engine executable driven by long seeded command
// sequences, the way a careless or hurried GUI might drive it. One generator
// writes the commands (valid and malformed lines, positions from random play
// and broken FENs, go with every limit, go/stop bursts, setoption, quit); one
// checker judges every line the engine writes, with the engine's own library
// as the referee for legality.
//
//   tarnwick_stress [--seed N] [--count COMMANDS] [--engine PATH]
//
// Faults are printed with the seed, the command index and the commands before
// it; the exit status is 1 when there was any.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "EngineProcess.h"
#include "Hash.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "Think/Think.h"
#include "Util.h"
#include "Vars/Vars.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Liveness limits, not speed targets. A readyok normally comes at once; after
// setoption the engine may first have to build its table (seconds for 512 MB,
// more on a busy machine), which is exactly what isready is there to wait for.
constexpr auto ReadyLimit = 1s;
constexpr auto ReadyAfterOptionLimit = 60s;
constexpr auto LimitedAnswerLimit = 10s;  // depth 1-6, nodes up to 50000, movetime up to 200
constexpr auto ClockAnswerLimit = 5s;     // an own clock of at most 2 s
constexpr auto ExitLimit = 5s;
constexpr auto HangLimit = 10s;  // after a late answer: then the engine counts as hung
// A new process on a machine busy compiling (the tests run beside the build
// checks) may wait for the scheduler and the loader far longer than it needs.
constexpr auto StartLimit = 60s;

std::vector<std::string> Split(const std::string& text, char separator = ' ') {
  std::vector<std::string> words;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    words.push_back(text.substr(start, end - start));
  words.push_back(text.substr(start));
  return words;
}

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// A line fit for the log: control and high bytes escaped, long lines cut.
std::string Printable(const std::string& line) {
  std::string text;
  for (size_t i = 0; i < line.size() && i < 200; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    text += c >= 32 && c < 127 && c != '\\' ? std::string(1, static_cast<char>(c)) : hex;
  }
  if (line.size() > 200) text += "... (" + std::to_string(line.size()) + " bytes)";
  return text;
}

// The first word of an input line as the engine reads it: one trailing CR
// dropped, split at the first space, case ignored.
std::string CommandWord(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return UpperCase(NextToken(line));
}

const std::vector<std::string> CommandWords = {"QUIT",  "UCI",       "ISREADY",   "UCINEWGAME", "POSITION",
                                               "GO",    "PONDERHIT", "SETOPTION", "STOP",       "TEST",
                                               "PERFT", "D",         "EVAL",      "BENCH"};

// Whether a line starts with a command word, read as the engine reads it or
// after any blanks (another reading an engine may make): lines meant to be
// passed over must not.
bool ReadsAsCommand(const std::string& line) {
  const auto isCommand = [](const std::string& word) {
    return std::find(CommandWords.begin(), CommandWords.end(), UpperCase(word)) != CommandWords.end();
  };
  const char* Blanks = " \t\r\v\f";
  const size_t start = line.find_first_not_of(Blanks);
  return isCommand(CommandWord(line)) ||
         (start != std::string::npos && isCommand(line.substr(start, line.find_first_of(Blanks, start) - start)));
}

// ---------------------------------------------------------------------------
// The engine's position as the harness follows it, held with the library. The
// harness judges moves on one board of its own, so every use loads it first.

Position Board{};

// The snapshot holds the side to move too.
struct EnginePosition {
  PositionSnapshot state{};
};

void Load(const EnginePosition& position) { Board.RestoreSnapshot(position.state); }

EnginePosition Saved() {
  EnginePosition position;
  Board.TakeSnapshot(position.state);
  return position;
}

// A fresh engine starts from a zeroed root position; SetFEN reads a few of its fields.
EnginePosition StartedEngine() {
  Board = Position{};
  Board.Side = White;
  SetFEN(Board, StartFEN);
  return Saved();
}

// The legal moves of the loaded position.
std::vector<Move> LegalMoves() {
  MoveList list;
  ListLegalMoves(Board, Board.Side, list);
  return std::vector<Move>(list.Moves, list.Moves + list.Count);
}

void Play(const Move& move) {
  MakeMove(Board, move);
}

// Plays the legal move of the loaded position with this UCI text; false when none has it.
bool PlayText(const std::string& text) {
  for (const Move& move : LegalMoves())
    if (MoveText(move, true) == text) {
      Play(move);
      return true;
    }
  return false;
}

// What "position <args>" does: the FEN or move text the engine must refuse,
// if any; position becomes what the engine must hold afterwards. Words are read
// as the engine reads them (single spaces, at most six FEN fields, the word
// after them taken as "moves"), so that only what they mean is judged.
std::optional<std::string> ApplyPosition(EnginePosition& position, std::string args) {
  Load(position);
  const std::string sub = UpperCase(NextToken(args));
  bool movesTaken = false;
  if (sub == "FEN") {
    std::string fen;
    for (int field = 0; field < 6 && !args.empty(); ++field) {
      const std::string token = NextToken(args);
      if (UpperCase(token) == "MOVES") {
        movesTaken = true;
        break;
      }
      fen += (field ? " " : "") + token;
    }
    if (!SetFEN(Board, fen)) return fen;
  }
  if (sub == "STARTPOS") SetFEN(Board, StartFEN);
  if (!movesTaken && !args.empty()) NextToken(args);
  std::optional<std::string> refused;
  while (!args.empty()) {
    const std::string token = NextToken(args);
    if (!PlayText(LowerCase(token))) {
      refused = token;
      break;
    }
  }
  position = Saved();
  return refused;
}

// Whether the side that is not to move stands in check: a position no game
// reaches, where legality itself stops meaning much. The generator avoids them.
bool KingCapturable(const EnginePosition& position) {
  Load(position);
  return IsAttacked(Board, 1 - Board.Side, OwnKing);
}

struct Problem {
  std::string kind, detail;
};

// A pv must be a run of legal moves from the searched position that stops
// where the game does (mate or stalemate). With a score of mate n (mate 0: not
// a mate score) it either mates after exactly the plies n announces (2n - 1
// when giving mate, -2n when receiving it) or is shorter.
std::optional<Problem> JudgePv(const EnginePosition& from, const std::vector<std::string>& pv, int mate,
                               long& movesChecked) {
  if (pv.empty()) return Problem{"empty pv", ""};
  Load(from);
  for (size_t k = 0; k < pv.size(); ++k) {
    if (LegalMoves().empty())
      return Problem{"pv goes on past mate or stalemate",
                     "move " + std::to_string(k + 1) + " '" + pv[k] + "' follows a position with no legal move"};
    if (!PlayText(pv[k]))
      return Problem{"illegal pv move", "move " + std::to_string(k + 1) + " '" + pv[k] + "' is not legal there"};
    ++movesChecked;
  }
  if (mate != 0) {
    const size_t plies = mate > 0 ? 2 * mate - 1 : -2 * mate;
    if (pv.size() > plies) return Problem{"mating pv longer than the mate", std::to_string(pv.size()) + " moves"};
    if (pv.size() == plies && !(LegalMoves().empty() && IsAttacked(Board, Board.Side, OwnKing)))
      return Problem{"mating pv does not mate", "its " + std::to_string(plies) + " moves end without mate"};
  }
  return std::nullopt;
}

// "bestmove <move> [ponder <move>]": a legal move ("0000" only when there is
// none), the ponder move legal after it.
std::optional<Problem> JudgeAnswer(const EnginePosition& from, const std::string& line) {
  const auto words = Split(line);
  if (!(words.size() == 2 || (words.size() == 4 && words[2] == "ponder"))) return Problem{"malformed bestmove", ""};
  Load(from);
  const size_t legal = LegalMoves().size();
  if (words[1] == "0000") {
    if (legal == 0 && words.size() == 2) return std::nullopt;
    return Problem{"illegal bestmove", "0000 with " + std::to_string(legal) + " legal moves"};
  }
  if (!PlayText(words[1])) return Problem{"illegal bestmove", "'" + words[1] + "' is not legal"};
  if (words.size() == 4 && !PlayText(words[3]))
    return Problem{"illegal ponder move", "'" + words[3] + "' is not legal after " + words[1]};
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// What the harness sends: lines, and pauses in which it only listens.

enum class Wait { None, Answer, ClockAnswer };  // after the line: wait for the search to answer by itself

struct Step {
  std::string line;
  Wait wait = Wait::None;
  bool held = false;        // a go with infinite or ponder: no bestmove until released
  bool ponderOnly = false;  // ponder without infinite: ponderhit releases it too
  int pauseMs = -1;         // >= 0: no line, only listen this long
};

Step LineStep(std::string line, Wait wait = Wait::None) { return Step{std::move(line), wait}; }

const std::vector<std::string> GoKeywords = {"depth", "movetime",  "wtime",      "btime",   "winc",
                                             "binc",  "movestogo", "mate",       "woforce", "infinite",
                                             "nodes", "ponder",    "searchmoves"};

// Positions worth searching again and again: mates near the horizon, no legal
// move at all, en passant, castling, promotions.
const std::vector<std::string> SpecialFens = {
    "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1",
    "k7/2P5/1K6/8/8/8/8/8 w - - 0 1",
    "k7/8/1K6/8/8/8/8/7R b - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/r5K1 w - - 0 1",
    "k7/8/1Q6/8/8/8/8/7K b - - 0 1",
    "4k3/8/8/8/8/8/8/r3K2R w K - 0 1",
    "8/8/8/4k3/8/8/8/R3K3 w Q - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R2QKB1R w KQ - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4",
    "6k1/8/6K1/8/8/8/8/R7 w - - 0 1",
    "7k/8/5KQ1/8/8/8/8/8 w - - 0 1",
    "k7/8/8/8/8/8/6R1/5R1K w - - 0 1",
    "2k5/8/1K6/8/8/8/8/3R4 b - - 0 1",
    "8/P7/8/8/8/8/k6p/4K3 w - - 0 1",
    "r3k3/1P6/8/8/8/8/8/4K2R w K - 0 1",
};

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  // The next step for an engine that holds this position.
  Step Next(const EnginePosition& engine) {
    if (!queued_.empty()) {
      Step step = queued_.front();
      queued_.pop_front();
      return step;
    }
    if (open_ != Open::None) {
      if (fillers_ > 0 && Chance(60)) {
        --fillers_;
        return Filler(engine);
      }
      return Ending(engine);
    }
    // Weights of: position, go, isready, garbage, setoption, ucinewgame,
    // stray stop/ponderhit, pause, go/stop burst, quit.
    static const std::vector<int> Weights = {180, 300, 60, 150, 40, 25, 30, 30, 3, 8};
    int roll = Below(std::accumulate(Weights.begin(), Weights.end(), 0));
    size_t action = 0;
    while (roll >= Weights[action]) roll -= Weights[action++];
    switch (action) {
      case 0:
        return PositionStep(engine);
      case 1:
        return GoStep(engine, false);
      case 2:
        return ReadyStep();
      case 3:
        return LineStep(Garbage());
      case 4:
        return OptionStep();
      case 5:
        return LineStep(Ended(Cased("ucinewgame")));
      case 6:
        return LineStep(Chance(50) ? StopLine() : Ended(Cased("ponderhit")));
      case 7:
        return Pause(Below(100));
      case 8:
        return Burst(engine);
      default:
        return QuitStep();
    }
  }

  // A new engine process runs: nothing of the old one is open any more.
  void Restarted() {
    open_ = Open::None;
    queued_.clear();
  }

 private:
  // A search that some later command has to end: one without a limit of its
  // own (or held by infinite), or a ponder search (ponderhit may end it).
  enum class Open { None, Running, Pondering };

  int Below(size_t n) { return static_cast<int>(rng_() % n); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }
  int Between(int low, int high) { return low + Below(static_cast<size_t>(high - low + 1)); }

  // GUIs differ in case and line ends; the engine must not.
  std::string Cased(const std::string& word) {
    const int roll = Below(20);
    if (roll == 0) return UpperCase(word);
    if (roll != 1) return word;
    std::string mixed = word;
    for (char& c : mixed)
      if (Chance(50)) c = UpperCase(std::string(1, c))[0];
    return mixed;
  }
  std::string Ended(const std::string& line) {
    const int roll = Below(40);
    return line + (roll == 0 ? "\r" : roll == 1 ? " " : "");
  }

  Step Pause(int ms) {
    Step step;
    step.pauseMs = ms;
    return step;
  }

  Step ReadyStep() {
    static const std::vector<std::string> Forms = {"isready", "isready",   "isready",   "ISREADY",
                                                   "IsReady", "isready  ", "isready\r", "isready now please"};
    std::string line = Pick(Forms);
    if (Chance(3)) line += " " + std::string(static_cast<size_t>(Between(1000, 20000)), 'x');
    return LineStep(line);
  }

  std::string StopLine() { return Ended(Cased("stop") + (Chance(3) ? " now" : "")); }

  Step QuitStep() {
    static const std::vector<std::string> Forms = {"quit", "quit", "QUIT", "quit\r", "quit now", "Quit"};
    open_ = Open::None;
    return LineStep(Pick(Forms));
  }

  // While a search runs on: listen, ask isready, send something harmless, or
  // set up what the next search is for (a position, a new game, an option),
  // which leaves the running search alone.
  Step Filler(const EnginePosition& engine) {
    const int roll = Below(100);
    if (roll < 40) return Pause(Below(150));
    if (roll < 58) return ReadyStep();
    if (roll < 66) return PositionStep(engine);
    if (roll < 69) return LineStep(Ended(Cased("ucinewgame")));
    if (roll < 73) return OptionStep();
    if (roll < 92 || open_ == Open::Pondering) return LineStep(Garbage());
    return LineStep(Ended(Cased("ponderhit")));  // changes nothing for a search that is not pondering
  }

  // Ends the open search: stop mostly, or quit; a new go ends a held one
  // (infinite, or pondering before its ponderhit) as a missing stop. Any other
  // search a new go would wait for, however long its limits let it run.
  Step Ending(const EnginePosition& engine) {
    if (open_ == Open::Pondering && Chance(50)) {
      Step step = LineStep(Ended(Cased("ponderhit")), afterPonderhit_);
      open_ = afterPonderhit_ == Wait::None ? Open::Running : Open::None;
      openHeld_ = false;
      fillers_ = Below(4);
      return step;
    }
    const int roll = Below(100);
    open_ = Open::None;
    if (roll < 20 && openHeld_) return GoStep(engine, false);
    if (roll < 97) return LineStep(StopLine());
    return QuitStep();
  }

  // Hundreds of go/stop pairs without waiting: each go must still get its one bestmove.
  Step Burst(const EnginePosition& engine) {
    for (int pairs = Between(100, 300); pairs > 0; --pairs) {
      queued_.push_back(GoStep(engine, true));
      if (Chance(3)) queued_.push_back(LineStep(Ended(Cased("ponderhit"))));
      if (Chance(3)) queued_.push_back(ReadyStep());
      queued_.push_back(LineStep(StopLine()));
    }
    Step first = queued_.front();
    queued_.pop_front();
    return first;
  }

  // A word that is no command and no go keyword.
  std::string Word() {
    static const std::string Letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.:=+/";
    for (;;) {
      std::string word;
      for (int n = Between(1, 9); n > 0; --n) word += Letters[Below(Letters.size())];
      if (!ReadsAsCommand(word) && std::find(GoKeywords.begin(), GoKeywords.end(), LowerCase(word)) == GoKeywords.end())
        return word;
    }
  }

  // Lines the engine must pass over: their first word is no command.
  std::string Garbage() {
    static const std::vector<std::string> Vocabulary = {
        "name", "value", "depth",          "fen",      "moves", "pv",      "startpos", "infinite",
        "e2e4", "-1",    "99999999999999", "bestmove", "info",  "readyok", "\t",       ""};
    static const std::vector<std::string> Blank = {"", " ", "   ", "\t", "\r", " \t\r", "\x0b", "\x0c"};
    for (;;) {
      std::string line;
      switch (Below(6)) {
        case 0:
          for (int n = Between(1, 8); n > 0; --n) line += Word() + " ";
          line.pop_back();
          break;
        case 1:
          line = Pick(Blank);
          break;
        case 2:  // very long
          for (int n = Between(1000, 30000); static_cast<int>(line.size()) < n;) line += Word() + " ";
          break;
        case 3:  // any byte but the line feed, NUL included: the engine reads lines as byte strings
          for (int n = Between(1, 200); n > 0; --n) {
            const char c = static_cast<char>(Below(256));
            if (c != '\n') line += c;
          }
          break;
        case 4: {  // a command cut short in its first word
          const std::vector<std::string> words = {"isready",   "position", "setoption", "ucinewgame",
                                                  "ponderhit", "stop",     "quit",      "go"};
          const std::string& word = Pick(words);
          line = word.substr(0, static_cast<size_t>(Between(1, static_cast<int>(word.size()) - 1)));
          if (Chance(50)) line += " startpos moves e2e4";
          break;
        }
        default:
          line = Word();
          for (int n = Between(1, 10); n > 0; --n) line += " " + Pick(Vocabulary);
          break;
      }
      if (!ReadsAsCommand(line)) return line;
    }
  }

  // setoption in valid and broken forms; followed by isready as a GUI does,
  // since a new table may take seconds to build.
  Step OptionStep() {
    std::string line;
    const int roll = Below(10);
    if (roll < 4) {
      const int size = Chance(70) ? Between(1, 8) : Between(9, 64);
      static const std::vector<std::string> Outside = {"0", "-1", "abc", "", "3.5", "-99999999999999"};
      std::string value = std::to_string(size);
      if (Chance(5)) value = Chance(90) ? Pick(Outside) : Chance(50) ? "100000" : "99999999999999";
      line = "setoption name Hash value " + value;
    } else if (roll == 4) {
      line = "setoption name OwnBook value " + Pick(std::vector<std::string>{"true", "false", "maybe"});
    } else if (roll == 5) {
      line = "setoption name Ponder value " + Pick(std::vector<std::string>{"true", "false", "TRUE", "0"});
    } else if (roll == 6) {
      line = "setoption name Clear Hash";
    } else if (roll == 7) {
      line = Pick(std::vector<std::string>{"setoption name Threads value 2", "setoption name Foo Bar value 1",
                                           "setoption name UCI_Chess960 value true", "setoption name " + Word()});
    } else if (roll == 8) {
      line = Pick(std::vector<std::string>{"setoption name Hash value", "setoption name Hash", "setoption name",
                                           "setoption", "setoption value 3", "setoption name OwnBook"});
    } else {
      line = Pick(std::vector<std::string>{"SETOPTION NAME HASH VALUE 4", "setoption name hash value 2",
                                           "setoption name ponder value FALSE"});
    }
    queued_.push_back(LineStep("isready"));
    return LineStep(Ended(line));
  }

  // go with a random mix of limits; what it leaves open decides the steps
  // after it (not in a burst, where a stop always follows).
  Step GoStep(const EnginePosition& engine, bool inBurst) {
    std::vector<std::string> clauses;
    bool limited = false, clocked = false;
    const int kind = Below(100);
    if (kind < 30) {
      limited = Chance(90);
      clauses.push_back("depth " +
                        (limited ? std::to_string(Between(1, 6))
                                 : Pick(std::vector<std::string>{"0", "-1", "7", "9", "256", "99999999999999"})));
    } else if (kind < 50) {
      limited = Chance(90);
      const int nodes = static_cast<int>(std::exp(std::log(50000.0) * Below(1001) / 1000.0));
      clauses.push_back(
          "nodes " + (limited ? std::to_string(nodes) : Pick(std::vector<std::string>{"0", "-5", "99999999999999"})));
    } else if (kind < 65) {
      limited = Chance(90);
      clauses.push_back("movetime " + (limited ? std::to_string(Between(1, 200))
                                               : Pick(std::vector<std::string>{"0", "-1", "-200", "99999999999999"})));
    } else if (kind < 85) {
      clocked = ClockClauses(engine, clauses);
    }
    if (kind < 65 && Chance(15)) clocked = ClockClauses(engine, clauses) || clocked;
    if (Chance(8)) clauses.push_back("mate " + Pick(std::vector<std::string>{"1", "3", "0", "-2", "99999999999999"}));
    if (Chance(8)) clauses.push_back(SearchMoves(engine));
    for (int n = Chance(8) ? Between(1, 3) : 0; n > 0; --n) clauses.push_back(Word());
    if (Chance(2))
      for (int n = Between(200, 2000); n > 0; --n) clauses.push_back(Word());
    const bool infinite = Chance(10), ponder = Chance(10);
    if (infinite) clauses.push_back("infinite");
    if (ponder) clauses.push_back("ponder");
    for (size_t i = clauses.size(); i > 1; --i) std::swap(clauses[i - 1], clauses[Below(i)]);
    for (std::string& clause : clauses) clause = Cased(clause);
    // A keyword with a bad or missing value leaves its limit as it was; last,
    // so that a missing value does not swallow the next keyword.
    if (Chance(4))
      clauses.push_back(
          Pick(std::vector<std::string>{"depth x", "nodes 3.5", "wtime -", "movestogo x", "movetime", "depth"}));

    Step step =
        LineStep(Ended((Chance(4) ? Cased("go") + " " : Cased("go")) + (clauses.empty() ? "" : " ") + Join(clauses)));
    step.held = infinite || ponder;
    step.ponderOnly = ponder && !infinite;
    if (inBurst) return step;
    openHeld_ = step.held;
    const Wait ends = limited ? Wait::Answer : clocked ? Wait::ClockAnswer : Wait::None;
    open_ = Open::None;
    fillers_ = Below(4);
    if (step.ponderOnly) {
      open_ = Open::Pondering;
      afterPonderhit_ = ends;
    } else if (step.held || ends == Wait::None) {
      open_ = Open::Running;
    } else if (ends == Wait::ClockAnswer || Chance(60)) {
      step.wait = ends;  // a clock must end the search by itself: always wait for that
    }
    return step;
  }

  // wtime and btime (the side to move's own time small unless huge), maybe
  // increments and moves to go. True when the own clock limits the search.
  bool ClockClauses(const EnginePosition& engine, std::vector<std::string>& clauses) {
    static const std::vector<std::string> Own = {"-1000",         "2", "10", "50", "100", "300", "1000", "2000",
                                                 "99999999999999"};
    static const std::vector<std::string> Other = {"0", "1", "-5", "100", "5000", "60000", "99999999999999"};
    static const std::vector<std::string> Increments = {"0", "1", "100", "1000", "-100", "99999999999999"};
    static const std::vector<std::string> MovesToGo = {"0", "1", "2", "30", "-1", "256", "99999999999999"};
    // A clock of 0, 1 or -1 ms is rare in play but must end the search all the same.
    const std::string own = Chance(5) ? Pick(std::vector<std::string>{"0", "1", "-1"}) : Pick(Own);
    const std::string other = Pick(Other);
    clauses.push_back((engine.state.Side == White ? "wtime " : "btime ") + own);
    if (Chance(95)) clauses.push_back((engine.state.Side == White ? "btime " : "wtime ") + other);
    if (Chance(40)) {
      clauses.push_back("winc " + Pick(Increments));
      clauses.push_back("binc " + Pick(Increments));
    }
    if (Chance(30)) clauses.push_back("movestogo " + Pick(MovesToGo));
    return own != "99999999999999";
  }

  std::string SearchMoves(const EnginePosition& engine) {
    Load(engine);
    const auto legal = LegalMoves();
    std::string clause = "searchmoves";
    for (int n = Between(1, 3); n > 0; --n)
      clause += " " + (legal.empty() || Chance(20) ? std::string("a1a1") : MoveText(Pick(legal), true));
    return clause;
  }

  // A position command and the isready after it, so that a refusal that
  // differs from the harness's reading is found before anything is searched.
  Step PositionStep(const EnginePosition& engine) {
    for (int attempt = 0;; ++attempt) {
      const std::string args = attempt < 20 ? PositionArgs(engine) : "startpos";
      EnginePosition after = engine;
      ApplyPosition(after, args);
      if (KingCapturable(after)) continue;
      queued_.push_back(LineStep("isready"));
      return LineStep(Ended(Cased("position") + (args.empty() && Chance(50) ? "" : " " + args)));
    }
  }

  std::string PositionArgs(const EnginePosition& engine) {
    if (Chance(5)) {  // cut short
      const auto fields = Split(Fen(engine));
      return Pick(std::vector<std::string>{
          "", "fen", "startpos moves", "fen moves e2e4", "startpos e2e4 e7e5", "startpos moves e2",
          "fen " + Join(std::vector<std::string>(fields.begin(),
                                                 fields.begin() + std::min<size_t>(fields.size(), Between(1, 3))))});
    }
    std::string head = Chance(40) ? Cased("startpos") : Cased("fen") + " " + Fen(engine);
    EnginePosition from = engine;
    const bool fenTaken = !ApplyPosition(from, head);
    int plies = Chance(30) ? 0 : Chance(80) ? Between(1, 20) : Between(20, 120);
    if (Chance(4)) plies = Between(200, 400);
    const int badAt = Chance(20) ? Between(0, plies) : -1;
    if (!fenTaken) from = StartedEngine();  // the engine stops at the FEN: any moves will do
    const auto moves = RandomMoves(from, plies, badAt);
    if (moves.empty()) return Chance(10) ? head + " " + Cased("moves") : head;
    return head + " " + Cased("moves") + " " + Join(moves);
  }

  // Random play from a position, with one move that is not legal there at
  // badAt (the engine must refuse it and stop reading).
  std::vector<std::string> RandomMoves(const EnginePosition& from, int plies, int badAt) {
    Load(from);
    std::vector<std::string> moves;
    for (int ply = 0;; ++ply) {
      if (ply == badAt) moves.push_back(BadMove());
      if (ply == plies) break;
      const auto legal = LegalMoves();
      if (legal.empty()) break;
      const Move move = Pick(legal);
      moves.push_back(Chance(3) ? UpperCase(MoveText(move, true)) : MoveText(move, true));
      Play(move);
    }
    return moves;
  }

  // A move text that is not a legal move of the loaded position (which stays as it is).
  std::string BadMove() {
    MoveList list;
    GenerateMoves(Board, Board.Side, AllMoves, list);
    PositionSnapshot before;
    Board.TakeSnapshot(before);
    const int kind = Below(4);
    if (kind == 0) {  // a move of the side's own pieces that leaves its king attacked
      std::vector<Move> exposing;
      for (int i = 0; i < list.Count; ++i) {
        MakeMove(Board, list.Moves[i]);
        if (IsAttacked(Board, Board.Side, OwnKing)) exposing.push_back(list.Moves[i]);
        Board.RestoreSnapshot(before);
      }
      if (!exposing.empty()) return MoveText(Pick(exposing), true);
    }
    if (kind == 1) {  // a promotion letter on a move that is no promotion
      std::vector<Move> plain;
      for (const Move& move : LegalMoves())
        if (move.Kind != Promotion && move.Kind != PromotionCapture) plain.push_back(move);
      if (!plain.empty()) return MoveText(Pick(plain), true) + Pick(std::vector<std::string>{"q", "n"});
    }
    if (kind == 2)
      return Pick(std::vector<std::string>{"e2", "e2e", "e9e4", "i2i4", "0000", "a1a1", "@@@@", "Nf3", "e2-e4"});
    for (;;) {  // two squares that no piece of the side to move goes between
      const int fromSquare = Between(1, 64), toSquare = Between(1, 64);
      const bool generated = std::any_of(list.Moves, list.Moves + list.Count,
                                         [&](const Move& m) { return m.From == fromSquare && m.To == toSquare; });
      if (!generated) return std::string(SquareNames[fromSquare]) + SquareNames[toSquare];
    }
  }

  // A FEN: a special position, one from random play, a random placement, or a broken one.
  std::string Fen(const EnginePosition& engine) {
    const int roll = Below(10);
    if (roll < 3) return Chance(50) ? Pick(SpecialFens) : Played(engine, Pick(SpecialFens), Between(1, 6));
    if (roll < 6) return Played(engine, StartFEN, Between(1, 80));
    if (roll < 8) return RandomPlacement();
    return Broken(Chance(50) ? Pick(SpecialFens) : Played(engine, StartFEN, Between(0, 40)));
  }

  std::string Played(const EnginePosition& engine, const std::string& fen, int plies) {
    Load(engine);
    SetFEN(Board, fen);
    for (; plies > 0; --plies) {
      const auto legal = LegalMoves();
      if (legal.empty()) break;
      Play(Pick(legal));
    }
    return PositionFEN(Board);
  }

  std::string RandomPlacement() {
    std::string board(64, '1');  // index (rank - 1) * 8 + file - 1
    const auto place = [&](char piece) {
      for (;;) {
        const int square = Below(64), rank = square / 8;
        if (board[square] != '1' || ((piece == 'P' || piece == 'p') && (rank == 0 || rank == 7))) continue;
        board[square] = piece;
        return square;
      }
    };
    const int white = place('K');
    for (;;) {
      const int black = place('k');
      if (std::abs(black / 8 - white / 8) > 1 || std::abs(black % 8 - white % 8) > 1) break;
      board[black] = '1';
    }
    static const std::string Pieces = "QRRBBNNPPPP";
    for (int n = Below(11); n > 0; --n) place(Pieces[Below(Pieces.size())]);
    for (int n = Below(11); n > 0; --n) place(static_cast<char>(Pieces[Below(Pieces.size())] - 'A' + 'a'));
    std::string placement;
    for (int rank = 7; rank >= 0; --rank) {
      int empty = 0;
      for (int file = 0; file < 8; ++file) {
        const char c = board[rank * 8 + file];
        if (c == '1') {
          ++empty;
          continue;
        }
        if (empty) placement += static_cast<char>('0' + empty);
        empty = 0;
        placement += c;
      }
      if (empty) placement += static_cast<char>('0' + empty);
      if (rank) placement += '/';
    }
    return placement + (Chance(50) ? " w " : " b ") + (Chance(20) ? "KQkq" : "-") + " - 0 1";
  }

  // FEN faults of every kind; whether the engine must refuse them, the library
  // tells (ApplyPosition).
  std::string Broken(const std::string& fen) {
    auto fields = Split(fen);
    auto ranks = Split(fields[0], '/');
    const auto rebuild = [&] {
      std::string placement;
      for (const std::string& rank : ranks) placement += (placement.empty() ? "" : "/") + rank;
      fields[0] = placement;
      return Join(fields);
    };
    const auto replaceIn = [&](const std::string& from, char by) {
      std::vector<size_t> at;
      for (size_t i = 0; i < fields[0].size(); ++i)
        if (from.find(fields[0][i]) != std::string::npos) at.push_back(i);
      if (!at.empty()) fields[0][Pick(at)] = by;
      return Join(fields);
    };
    switch (Below(11)) {
      case 0:
        return Join(std::vector<std::string>(fields.begin(), fields.begin() + Between(1, 3)));  // too few fields
      case 1:
        return fen + " " + Pick(std::vector<std::string>{"7", "extra", "-"});  // a seventh field
      case 2:  // a rank of more than eight squares, or of exactly eight written oddly
        ranks[Below(8)] = Pick(std::vector<std::string>{"9", "44p", "ppppppppp", "8p", "35", "11111111"});
        return rebuild();
      case 3:
        return replaceIn("Kk", '1');  // a king missing
      case 4:
        return replaceIn("QRBNPqrbnp", Chance(50) ? 'K' : 'k');  // a second king
      case 5:                                                    // a pawn on the first or last rank
        ranks[Chance(50) ? 0 : 7] = Pick(std::vector<std::string>{"P7", "7p", "p6k"});
        return rebuild();
      case 6:
        fields.resize(6, "0");
        fields[4] = Pick(std::vector<std::string>{"99999999999999", "-1", "x"});
        fields[5] = Pick(std::vector<std::string>{"99999999999999", "0", "-99999999999999"});
        return Join(fields);
      case 7:
        return replaceIn("QRBNPqrbnp12345678", Pick(std::vector<char>{'x', '?', '0', 'Z'}));  // unknown letters
      case 8:
        fields[1] = Pick(std::vector<std::string>{"x", "W", "B", "-", "white"});
        return Join(fields);
      case 9:
        fields[2] = Pick(std::vector<std::string>{"KQkqKQkq", "X", "kq-", "Kk"});
        fields[3] = Pick(std::vector<std::string>{"z9", "e4", "a3", "h6", "-"});
        return Join(fields);
      default:
        ranks.resize(static_cast<size_t>(Between(4, 7)));
        return rebuild();  // ranks missing
    }
  }

  std::mt19937_64 rng_;
  std::deque<Step> queued_;  // steps decided together with an earlier one
  Open open_ = Open::None;
  Wait afterPonderhit_ = Wait::None;  // how a pondering search ends after ponderhit (None: it needs a stop)
  bool openHeld_ = false;             // the open search waits for a stop: a new go ends it too
  int fillers_ = 0;                   // harmless steps allowed before the open search must end
};

// ---------------------------------------------------------------------------
// The record of a run: the commands, the counts and the faults.

struct Counts {
  long searches = 0, bestmoves = 0, pvLines = 0, pvMoves = 0;
};

class Journal {
 public:
  explicit Journal(uint64_t seed) : seed_(seed) {}

  size_t Record(const std::string& line) {
    Remember("#" + std::to_string(++commands_) + " " + Printable(line));
    return commands_;
  }
  void Note(const std::string& text) { Remember("   (" + text + ")"); }
  size_t Commands() const { return commands_; }

  // Counts a fault; the first few of each kind are printed in full.
  void Fault(const std::string& kind, const std::string& detail, const std::string& output = "") {
    auto& [count, example] = faults_[kind];
    if (++count == 1) example = detail.empty() ? Printable(output) : detail;
    ++total_;
    if (count > 3) return;
    std::printf("FAULT %s (seed %llu, at command #%zu)%s%s\n", kind.c_str(), static_cast<unsigned long long>(seed_),
                commands_, detail.empty() ? "" : ": ", detail.c_str());
    if (!output.empty()) std::printf("  output: %s\n", Printable(output).c_str());
    std::printf("  last commands:\n");
    for (const std::string& line : recent_) std::printf("    %s\n", line.c_str());
    std::fflush(stdout);
  }

  int Faults() const { return total_; }

  void PrintSummary(const Counts& counts) const {
    for (const auto& [kind, entry] : faults_)
      std::printf("  %5d x %s (first: %s)\n", entry.first, kind.c_str(), entry.second.c_str());
    std::printf(
        "stress seed %llu: %zu commands sent, %ld searches, %ld bestmoves checked, %ld info lines with pv "
        "checked, %ld pv moves checked, %d faults\n",
        static_cast<unsigned long long>(seed_), commands_, counts.searches, counts.bestmoves, counts.pvLines,
        counts.pvMoves, total_);
  }

 private:
  void Remember(std::string line) {
    recent_.push_back(std::move(line));
    if (recent_.size() > 30) recent_.pop_front();
  }

  uint64_t seed_;
  size_t commands_ = 0;
  std::deque<std::string> recent_;
  std::map<std::string, std::pair<int, std::string>> faults_;  // kind: count, first detail
  int total_ = 0;
};

// ---------------------------------------------------------------------------
// The checker: what the engine owes for the commands sent, and every output
// line judged against it.

class Checker {
 public:
  Checker(Journal& journal, Counts& counts) : journal_(journal), counts_(counts) {}

  struct Search {
    size_t command;  // the go line
    EnginePosition position;
    bool held, ponderOnly;
    bool released = false;        // a command that lets a held answer out was sent
    bool ponderHit = false;       // a ponder search became a normal one
    size_t stoppedBy = SIZE_MAX;  // the first command after it that stops a search
  };

  void Go(Search search) { pending_.push_back(std::move(search)); }

  // stop, quit and the end of input stop a running search and wait for its
  // bestmove. A position, a new game or an option leave it alone.
  void Stopping(size_t command) {
    for (Search& search : pending_) {
      search.released = true;
      search.stoppedBy = std::min(search.stoppedBy, command);
    }
  }
  // A new go ends a held search as a stop would; any other one answers by
  // itself first.
  void NewGo(size_t command) {
    for (Search& search : pending_)
      if (search.held && !search.ponderHit) {
        search.released = true;
        search.stoppedBy = std::min(search.stoppedBy, command);
      }
  }
  void PonderHit() {
    for (Search& search : pending_)
      if (search.ponderOnly) search.released = search.ponderHit = true;
  }
  void Refusal(size_t command, const std::string& text) { refusals_.push_back({command, text}); }
  void IsReady(size_t command) { readies_.push_back(command); }

  size_t Unanswered() const { return pending_.size(); }
  size_t OldestUnanswered() const { return pending_.empty() ? 0 : pending_.front().command; }
  bool AwaitingReady() const { return !readies_.empty(); }
  // Whether the engine's position may differ from the harness's since a refusal did.
  bool TakeResync() { return std::exchange(resync_, false); }

  void Received(const std::string& line) {
    if (line.starts_with("bestmove")) return Answer(line);
    if (line.starts_with("info string ")) return Refused(line);
    if (line.starts_with("info ")) return Info(line);
    if (line == "readyok") return Ready();
    if (line == "uciok" || line.starts_with("id ") || line.starts_with("option ")) return;
    journal_.Fault("unexpected output", "", line);
  }

  // The engine has gone: whatever it still owed is missing.
  void Exited() {
    for (const Search& search : pending_)
      journal_.Fault("go without bestmove", "the go of command #" + std::to_string(search.command));
    for (size_t command : readies_) journal_.Fault("no readyok", "the isready of command #" + std::to_string(command));
    if (!refusals_.empty()) Mismatch("'" + refusals_.front().second + "' was not refused", "");
    Clear();
  }
  void Clear() {
    pending_.clear();
    readies_.clear();
    refusals_.clear();
  }

 private:
  void Answer(const std::string& line) {
    if (pending_.empty()) return journal_.Fault("bestmove without a go", "", line);
    const Search search = std::move(pending_.front());
    pending_.pop_front();
    ++counts_.bestmoves;
    const std::string which = " (the go of command #" + std::to_string(search.command) + ")";
    if (search.held && !search.released) journal_.Fault("bestmove under infinite or ponder before stop", which, line);
    if (auto problem = JudgeAnswer(search.position, line)) journal_.Fault(problem->kind, problem->detail + which, line);
  }

  void Info(const std::string& line) {
    const size_t at = line.find(" pv ");
    if (at == std::string::npos) return;
    if (pending_.empty()) return journal_.Fault("pv with no search running", "", line);
    std::vector<std::string> pv;
    for (const std::string& word : Split(line.substr(at + 4)))
      if (!word.empty()) pv.push_back(word);
    ++counts_.pvLines;
    const size_t mateAt = line.find(" score mate ");
    const int mate = mateAt == std::string::npos || mateAt > at ? 0 : std::atoi(line.c_str() + mateAt + 12);
    if (auto problem = JudgePv(pending_.front().position, pv, mate, counts_.pvMoves))
      journal_.Fault(problem->kind,
                     problem->detail + " (the go of command #" + std::to_string(pending_.front().command) + ")", line);
  }

  // "info string": the one line of a refused FEN or move, naming it.
  void Refused(const std::string& line) {
    if (line.starts_with("info string not enough memory")) return;  // a Hash value the machine cannot give
    if (refusals_.empty()) return Mismatch("nothing was to be refused", line);
    const auto [command, text] = refusals_.front();
    refusals_.pop_front();
    if (line.find(text) == std::string::npos)
      Mismatch("command #" + std::to_string(command) + " should have been refused at '" + text + "'", line);
  }

  void Ready() {
    if (readies_.empty()) return journal_.Fault("readyok without isready", "");
    const size_t command = readies_.front();
    readies_.pop_front();
    // The engine handles commands in order: what came before isready is done.
    if (!refusals_.empty() && refusals_.front().first < command)
      Mismatch("command #" + std::to_string(refusals_.front().first) + " should have been refused at '" +
                   refusals_.front().second + "', nothing was",
               "");
    while (!pending_.empty() && pending_.front().stoppedBy < command) {
      journal_.Fault("go without bestmove", "the go of command #" + std::to_string(pending_.front().command) +
                                                " was stopped by #" + std::to_string(pending_.front().stoppedBy) +
                                                " but not answered before readyok");
      pending_.pop_front();
    }
  }

  void Mismatch(const std::string& detail, const std::string& line) {
    journal_.Fault("position refusal differs", detail, line);
    refusals_.clear();
    resync_ = true;
  }

  Journal& journal_;
  Counts& counts_;
  std::deque<Search> pending_;                           // go lines not yet answered, oldest first
  std::deque<size_t> readies_;                           // isready lines not yet answered
  std::deque<std::pair<size_t, std::string>> refusals_;  // command, the text its refusal names
  bool resync_ = false;
};

// ---------------------------------------------------------------------------
// The session: one engine process at a time, fed step by step.

class Session {
 public:
  Session(uint64_t seed, std::string binary, std::string workDir)
      : journal_(seed),
        checker_(journal_, counts_),
        generator_(seed),
        binary_(std::move(binary)),
        workDir_(std::move(workDir)) {}

  void Run(size_t commands) {
    Start();
    while (journal_.Commands() < commands) {
      Perform(generator_.Next(engine_));
      if (checker_.TakeResync()) {  // back to a position both sides know
        Perform(LineStep("position startpos"));
        Perform(LineStep("isready"));
      }
    }
    journal_.Note("end of input");
    checker_.Stopping(journal_.Commands() + 1);
    process_->CloseInput();
    AwaitExit("the end of input");
  }

  const Journal& Log() const { return journal_; }
  const Counts& Totals() const { return counts_; }

 private:
  void Start() {
    process_ = std::make_unique<EngineProcess>(workDir_, std::vector<std::string>{}, binary_);
    engine_ = StartedEngine();
    checker_.Clear();
    generator_.Restarted();
    journal_.Record("uci");
    Send("uci");
    std::vector<std::string> before;
    const auto uciok = process_->WaitForLine("uciok", StartLimit, &before);
    for (const std::string& line : before) checker_.Received(line);
    if (!uciok) {
      const auto status = process_->WaitExit(0s);
      journal_.Fault("no uciok", !process_->OutputEnded() ? "the engine does not start: no uciok within " +
                                                                 std::to_string(StartLimit.count()) + " s"
                                 : status ? "the engine does not start: it exited with status " + std::to_string(*status)
                                          : "the engine does not start: its output ended");
      std::exit(1);  // nothing more can be learnt from it
    }
    Perform(LineStep("isready"));
  }

  // After a hang or an unexpected exit: a new process carries on.
  void Restart(const std::string& why) {
    journal_.Note(why + "; new engine process");
    process_->Kill();
    checker_.Clear();
    Start();
  }

  void Perform(const Step& step) {
    if (step.pauseMs >= 0) return Listen(std::chrono::milliseconds(step.pauseMs));
    const std::string command = CommandWord(step.line);
    std::string args = step.line;
    if (!args.empty() && args.back() == '\r') args.pop_back();
    NextToken(args);
    const size_t index = journal_.Record(step.line);

    // What the engine owes for the line, in the order it handles it.
    if (command == "QUIT" || command == "STOP") checker_.Stopping(index);
    if (command == "GO") checker_.NewGo(index);
    if (command == "PONDERHIT") checker_.PonderHit();
    if (command == "POSITION")
      if (auto refused = ApplyPosition(engine_, args)) checker_.Refusal(index, *refused);
    if (command == "UCINEWGAME") ApplyPosition(engine_, "startpos");
    if (command == "SETOPTION") optionSent_ = true;
    if (command == "GO") {
      checker_.Go({index, engine_, step.held, step.ponderOnly});
      ++counts_.searches;
    }
    if (command == "ISREADY") checker_.IsReady(index);

    quitting_ = command == "QUIT";
    if (!Send(step.line)) return;
    if (quitting_) {
      AwaitExit("quit");
      quitting_ = false;
      Start();
    } else if (command == "ISREADY") {
      AwaitReady();
    } else if (step.wait != Wait::None) {
      AwaitAnswer(step.wait);
    }
  }

  // Writes the line in pieces no larger than the pipe takes at once, reading
  // the engine's output in between: an engine that is blocked on its output
  // stops reading its input.
  bool Send(const std::string& line) {
    const std::string bytes = line + "\n";
    const auto deadline = Clock::now() + HangLimit;
    for (size_t at = 0; at < bytes.size();) {
      const std::string piece = bytes.substr(at, 4096);
      if (process_->SendRaw(piece, 20ms)) {
        at += piece.size();
      } else if (process_->WaitExit(0ms) || Clock::now() > deadline) {
        Died("while it was sent a line");
        return false;
      }
      if (!Drain()) return false;
    }
    return Drain();
  }

  // Judges the output that has arrived; false (and a new engine) when the engine has gone.
  bool Drain() {
    while (auto line = process_->ReadLine(0ms)) checker_.Received(*line);
    if (!process_->OutputEnded() || quitting_) return true;
    Died("its output ended");
    return false;
  }

  void Died(const std::string& how) {
    const auto status = process_->WaitExit(1s);
    journal_.Fault("engine exited unexpectedly",
                   how + (status ? ", exit status " + std::to_string(*status) : ", still running"));
    checker_.Exited();
    Restart("engine gone");
  }

  // Reads and judges output until done() or the deadline; false at the deadline.
  template <class Done>
  bool ListenUntil(Done done, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= 0ms) return false;
      if (auto line = process_->ReadLine(std::min<std::chrono::milliseconds>(left, 50ms))) {
        checker_.Received(*line);
      } else if (process_->OutputEnded()) {
        Died("its output ended");
        return true;
      }
    }
    return true;
  }

  void Listen(std::chrono::milliseconds period) {
    ListenUntil([] { return false; }, period);
  }

  void AwaitReady() {
    const auto limit = std::exchange(optionSent_, false) ? ReadyAfterOptionLimit : ReadyLimit;
    if (ListenUntil([&] { return !checker_.AwaitingReady(); }, limit)) return;
    journal_.Fault(
        "no readyok in time",
        "none within " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " s");
    if (!ListenUntil([&] { return !checker_.AwaitingReady(); }, HangLimit)) Restart("no readyok: engine hung");
  }

  // A search that must end by itself: its answer within the limit, else a
  // fault, a stop, and if even that is not answered, a new engine.
  void AwaitAnswer(Wait wait) {
    const bool clock = wait == Wait::ClockAnswer;
    if (ListenUntil([&] { return checker_.Unanswered() == 0; }, clock ? ClockAnswerLimit : LimitedAnswerLimit)) return;
    journal_.Fault(clock ? "no answer to a clock-limited go within 5 s" : "no answer to a limited go within 10 s",
                   "the go of command #" + std::to_string(checker_.OldestUnanswered()));
    Perform(LineStep("stop"));
    if (!ListenUntil([&] { return checker_.Unanswered() == 0; }, HangLimit))
      Restart("no bestmove after stop: engine hung");
  }

  // After quit or the end of input: the rest of the output, then exit status 0.
  void AwaitExit(const std::string& after) {
    ListenUntilEnd();
    const auto status = process_->WaitExit(ExitLimit);
    if (!status) {
      journal_.Fault("no exit", "still running " + std::to_string(ExitLimit.count()) + " s after " + after);
      process_->Kill();
    } else if (*status != 0) {
      journal_.Fault("exit status not 0", "status " + std::to_string(*status) + " after " + after);
    }
    checker_.Exited();
  }

  void ListenUntilEnd() {
    const auto deadline = Clock::now() + ExitLimit;
    while (Clock::now() < deadline)
      if (auto line = process_->ReadLine(50ms)) {
        checker_.Received(*line);
      } else if (process_->OutputEnded()) {
        return;
      }
  }

  Journal journal_;
  Counts counts_;
  Checker checker_;
  Generator generator_;
  std::string binary_, workDir_;
  std::unique_ptr<EngineProcess> process_;
  EnginePosition engine_;    // the position the engine holds, as far as the harness knows
  bool optionSent_ = false;  // a setoption since the last readyok
  bool quitting_ = false;    // quit was sent: the engine's output is to end
};

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  size_t count = 17000;
  std::string binary;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--seed" && hasValue) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--count" && hasValue) {
      count = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--engine" && hasValue) {
      binary = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--seed N] [--count COMMANDS] [--engine PATH]\n", argv[0]);
      return 2;
    }
  }

  // The engine runs in an empty directory: no opening book.
  std::string dir = (std::filesystem::temp_directory_path() / "tarnwick-stress-XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const auto started = Clock::now();
  Session session(seed, binary, dir);
  session.Run(count);
  std::filesystem::remove_all(dir);

  session.Log().PrintSummary(session.Totals());
  std::printf("run time %.1f s\n", std::chrono::duration<double>(Clock::now() - started).count());
  return session.Log().Faults() > 0 ? 1 : 0;
}
