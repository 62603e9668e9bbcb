// The engine seen from a GUI: the executable driven through its standard input
// and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Think/Think.h"

namespace {

using namespace std::chrono_literals;


constexpr const char* StartPosition = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* EnPassantFen = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3";

// "TEST" runs five million generations; slow builds (sanitizers, no
// optimisation) need far longer than a release build.
constexpr auto GeneratorTestTimeout = 300s;

// The word after " key " in a line, empty when there is none.
std::string WordAfterKey(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + " ");
  if (at == std::string::npos) return "";
  const size_t begin = at + key.size() + 2;
  return line.substr(begin, line.find(' ', begin) - begin);
}

bool AllOf(const std::string& text, const std::string& allowed) {
  return text.find_first_not_of(allowed) == std::string::npos;
}

// Digits, then optionally a point and one to maxDecimals digits.
bool IsPlainNumber(const std::string& text, size_t maxDecimals = 15) {
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  if (whole.empty() || !AllOf(whole, "0123456789")) return false;
  if (point == std::string::npos) return true;
  const std::string fraction = text.substr(point + 1);
  return !fraction.empty() && fraction.size() <= maxDecimals && AllOf(fraction, "0123456789");
}

// The result line of "TEST": Nodes=5000000 Time=<seconds> NPS=<rate>.
bool IsGeneratorTestLine(const std::string& line) {
  const std::string head = "Nodes=5000000 Time=", middle = " NPS=";
  const size_t at = line.find(middle);
  if (!line.starts_with(head) || at == std::string::npos) return false;
  return IsPlainNumber(line.substr(head.size(), at - head.size()), 3) && IsPlainNumber(line.substr(at + middle.size()));
}

bool IsMoveText(const std::string& t) {
  const auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  const auto rank = [](char c) { return c >= '1' && c <= '8'; };
  const bool promotion = t.size() == 5 && std::string("qrbn").find(t[4]) != std::string::npos;
  return (t.size() == 4 || promotion) && file(t[0]) && rank(t[1]) && file(t[2]) && rank(t[3]);
}

// One engine process per test, with helpers for the usual exchanges.
class Protocol : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine.Started()); }

  void Send(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) ASSERT_TRUE(engine.Send(line)) << line;
  }

  void EnterUci() {
    Send({"uci"});
    ASSERT_TRUE(engine.WaitForLine("uciok"));
  }

  // Sends the commands and "isready"; the output lines before "readyok".
  std::vector<std::string> Ask(const std::vector<std::string>& commands) {
    std::vector<std::string> lines;
    EXPECT_TRUE(engine.Ask(commands, &lines)) << "no readyok";
    return lines;
  }

  // The answer to "d": eight board rows, "Fen: ...", "Key: ..." (format checked).
  std::vector<std::string> Display() {
    Send({"d"});
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) {
      auto line = engine.ReadLine();
      if (!line) {
        ADD_FAILURE() << "\"d\" answered " << i << " lines";
        break;
      }
      lines.push_back(*line);
    }
    if (lines.size() == 10) {
      for (int i = 0; i < 8; ++i) EXPECT_TRUE(lines[i].size() == 8 && AllOf(lines[i], ".KQRBNPkqrbnp")) << lines[i];
      EXPECT_TRUE(lines[8].starts_with("Fen: ")) << lines[8];
      EXPECT_TRUE(lines[9].starts_with("Key: ") && lines[9].size() == 21 &&
                  AllOf(lines[9].substr(5), "0123456789ABCDEFabcdef"))
          << lines[9];
    }
    return lines;
  }

  std::string Fen() {
    const auto lines = Display();
    return lines.size() == 10 ? lines[8].substr(5) : "";
  }

  std::string Key() {
    const auto lines = Display();
    return lines.size() == 10 ? lines[9].substr(5) : "";
  }

  EngineProcess engine;
};

int CountInfoStrings(const std::vector<std::string>& lines) {
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("info string "); }));
}

TEST_F(Protocol, HandshakeIsSevenLinesEndingInOneLineFeed) {
  Send({"uci", "isready", "UCI", "isready"});
  const auto bytes = engine.ReadUntil("readyok\nid");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, Handshake + "readyok\nid");
  const auto again = engine.ReadUntil("readyok\n");
  ASSERT_TRUE(again);
  EXPECT_EQ("id" + *again, Handshake + "readyok\n");  // a repeated "uci" answers the same
}

// The release version is written once, in VERSION: the build hands it to the
// code as TARNWICK_VERSION, and the name a GUI is given must carry the same.
TEST_F(Protocol, IdNameCarriesTheVersionFromTheVersionFile) {
  std::ifstream file(TARNWICK_VERSION_FILE);
  std::string version;
  ASSERT_TRUE(std::getline(file, version)) << "cannot read " << TARNWICK_VERSION_FILE;
  version.erase(version.find_last_not_of(" \t\r") + 1);
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(version, TARNWICK_VERSION) << "the build did not pass on the version in VERSION";
  Send({"uci"});
  const auto bytes = engine.ReadUntil("uciok\n");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->substr(0, bytes->find('\n')), "id name Tarnwick v " + version);
}

// What the engine prints for shell arguments: one line each for --version and
// arch, the usage for --help, without reading standard input; status 0.
TEST(ShellArguments, VersionArchAndHelpSayWhatRuns) {
  const auto run = [](const std::string& arguments) {
    std::string output;
    FILE* pipe = popen((std::string(TARNWICK_BINARY) + " " + arguments + " </dev/null").c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return output;
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << arguments;
    return output;
  };
  const std::string version = run("--version");
  EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 1) << version;
  EXPECT_TRUE(version.starts_with(std::string("Tarnwick ") + TARNWICK_VERSION + " ")) << version;
  const std::string arch = run("arch");
  EXPECT_EQ(std::count(arch.begin(), arch.end(), '\n'), 1) << arch;
  const std::string level = arch.substr(0, arch.find(':'));
  EXPECT_FALSE(level.empty());
  // --version names the level that arch describes, then the compiler.
  EXPECT_NE(version.find(" " + level + " "), std::string::npos) << version << arch;
  const std::string help = run("--help");
  for (const char* word : {"bench", "arch", "--version", "UCI", "standard input"})
    EXPECT_NE(help.find(word), std::string::npos) << word << " missing from:\n" << help;
}

TEST_F(Protocol, ProtocolCommandsAreIgnoredBeforeUci) {
  // None of these may answer or change the position; "d" is obeyed without "uci",
  // so its rows must be the first output.
  Send({" uci", "isready", "", "ucinewgame", "position startpos moves e2e4", "setoption name Ponder value false",
        "go depth 1", "ponderhit", "stop", "xyzzy"});
  const auto board = Display();
  ASSERT_EQ(board.size(), 10u);
  EXPECT_EQ(board[0], "rnbqkbnr");
  EXPECT_EQ(board[8], std::string("Fen: ") + StartPosition);

  Send({"uci", "isready"});
  const auto bytes = engine.ReadUntil("readyok\n");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, Handshake + "readyok\n");
}

TEST_F(Protocol, GeneratorTestPrintsOneLineBeforeAndAfterUci) {
  Send({"TEST"});
  auto line = engine.ReadLine(GeneratorTestTimeout);
  ASSERT_TRUE(line) << "no answer to TEST before uci";
  EXPECT_TRUE(IsGeneratorTestLine(*line)) << *line;

  // With black to move it still measures white's moves, and nothing it does
  // shows on the position.
  EnterUci();
  Ask({"position startpos moves e2e4"});
  const auto before = Display();
  Send({"test"});
  line = engine.ReadLine(GeneratorTestTimeout);
  ASSERT_TRUE(line);
  EXPECT_TRUE(IsGeneratorTestLine(*line)) << *line;
  EXPECT_EQ(Ask({}), std::vector<std::string>{});
  EXPECT_EQ(Display(), before);
}

// Ways to end the engine: each must exit with status 0 without a word.
struct EndCase {
  const char* name;
  std::vector<std::string> lines;
  bool closeInput;  // end of input after the lines
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ProtocolEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProtocolEnd, ExitsWithStatusZero) {
  EngineProcess engine;
  ASSERT_TRUE(engine.Started());
  for (const std::string& line : GetParam().lines) ASSERT_TRUE(engine.Send(line));
  if (GetParam().closeInput) engine.CloseInput();
  EXPECT_EQ(engine.WaitExit(), std::optional<int>(0));
  EXPECT_EQ(engine.ReadFor(EngineProcess::DefaultTimeout), "");  // returns at the end of output
}

INSTANTIATE_TEST_SUITE_P(, ProtocolEnd,
                         ::testing::Values(EndCase{"quit", {"quit"}, false}, EndCase{"QUIT", {"QUIT"}, false},
                                           EndCase{"QuitNow", {"Quit now"}, false},
                                           EndCase{"QuitWithCarriageReturn", {"quit\r"}, false},
                                           EndCase{"EndOfInput", {}, true},
                                           EndCase{"EndOfInputAfterCommands", {"position startpos", "isready"}, true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ProtocolEndInUci, EndOfInputDuringUciExitsWithStatusZero) {
  EngineProcess engine;
  ASSERT_TRUE(engine.Send("uci"));
  ASSERT_TRUE(engine.Send("position startpos moves e2e4"));
  engine.CloseInput();
  EXPECT_EQ(engine.WaitExit(), std::optional<int>(0));
  EXPECT_EQ(engine.ReadFor(EngineProcess::DefaultTimeout), Handshake);
}

// A move text that names no move here stops the command: the moves before it
// stand, one info string names it, and the engine carries on.
TEST_F(Protocol, RefusedMoveTextKeepsThePositionOfTheLastGoodMove) {
  struct Case {
    std::string moves;      // after "position startpos moves "
    std::string refused;    // the text the info string names
    std::string goodMoves;  // the moves that stand
  };
  const std::string nonAscii = "\xC3\xA9";  // an e with an acute accent in UTF-8
  const std::vector<Case> cases = {
      {"e2e4 e7e5 e2e5 g1f3", "e2e5", "e2e4 e7e5"},  // e2 is empty by then
      {"e7e5", "e7e5", ""},                          // the other side's pawn
      {"e2e4q", "e2e4q", ""},                        // promotion letter on a pawn step
      {"e2e4 e7", "e7", "e2e4"},                     // too short
      {"e2e4 e7e", "e7e", "e2e4"},
      {"e2e4  e7e5", "", "e2e4"},  // empty token between two spaces
      {"i2i4", "i2i4", ""},        // off the board
      {"e0e1", "e0e1", ""},
      {"e2e9", "e2e9", ""},
      {"g1f3 `8a6", "`8a6", "g1f3"},             // the character before 'a'
      {nonAscii + "2e4", nonAscii + "2e4", ""},  // bytes above 127
      // Moves of the generator that leave the own king attacked: played, the
      // next move could take the king.
      {"e2e4 f7f6 d1h5 a7a6 h5e8", "a7a6", "e2e4 f7f6 d1h5"},  // ignores the check
      {"e2e4 f7f6 d1h5 e8f7", "e8f7", "e2e4 f7f6 d1h5"},       // the king steps into it
      {"e2e4 e7e5 e1e2 d8g5 e2e3 g5e3", "e2e3", "e2e4 e7e5 e1e2 d8g5"},
  };
  EnterUci();
  for (const Case& c : cases) {
    SCOPED_TRACE("moves " + c.moves);
    EXPECT_EQ(Ask({"position startpos moves " + c.goodMoves}), std::vector<std::string>{});
    const auto expected = Display();

    const auto lines = Ask({"position startpos moves " + c.moves});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("info string ")) << lines[0];
    if (!c.refused.empty()) {
      EXPECT_NE(lines[0].find(c.refused), std::string::npos) << lines[0];
    }
    EXPECT_EQ(Display(), expected);  // board, FEN and key
  }
}

TEST_F(Protocol, FenFieldsEndAtMovesAndTheEnPassantFieldIsApplied) {
  struct Case {
    std::string command;
    std::string fen;  // as "d" shows it afterwards
  };
  const std::vector<Case> cases = {
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - MOVES e2e4 e7e5",
       "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 moves g1f3",
       "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves g1f3",
       "rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 1 1"},
      // The en-passant field gives the pawn beside the double-stepper its right...
      {std::string("position fen ") + EnPassantFen, "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"},
      {std::string("position fen ") + EnPassantFen + " moves e5f6",
       "rnbqkbnr/ppp1p1pp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3"},
      {"position fen rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 moves d4e3",
       "rnbqkbnr/ppp1pppp/8/8/8/4p3/PPPP1PPP/RNBQKBNR w KQkq - 0 2"},
      {"position startpos moves e2e4 d7d5 e4e5 f7f5", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3"},
      {"position startpos moves e2e4 d7d5 e4e5 f7f5 g1f3 g8f6",  // the right lapses
       "rnbqkb1r/ppp1p1pp/5n2/3pPp2/8/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 4"},
      // ...and none when no enemy pawn stands beside it.
      {"position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
      // Unusual but well formed: an unknown character takes up one square;
      // castling letters give rights only to pieces at home.
      {"position fen 4k3/8/8/8/8/8/8/x3K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"position fen r3k2r/8/8/8/8/8/8/R3K2R W Kq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1"},
      {"position fen 1r2k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1", "1r2k2r/8/8/8/8/8/8/R3K1R1 w Qk - 0 1"},
  };
  EnterUci();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(Ask({c.command}), std::vector<std::string>{});
    EXPECT_EQ(Fen(), c.fen);
  }
}

// FEN text the engine cannot hold is refused as a whole: one info string, the
// old position stays and the command's moves are not played.
TEST_F(Protocol, UnsoundFenIsRefusedAndChangesNothing) {
  const std::vector<std::string> fens = {
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // a rank of nine squares
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/4k4/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq",  // three fields
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR",
      "",
      "4k3/8/8/8/8/8/8/K3K3 w - - 0 1",  // two white kings
      "8/8/8/8/8/8/8/4K3 w - - 0 1",     // no black king
      "4k2P/8/8/8/8/8/8/4K3 w - - 0 1",  // pawns on the first or last rank
      "4k3/8/8/8/8/8/8/p3K3 b - - 0 1",
      "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",
  };
  EnterUci();
  Ask({"position startpos moves e2e4"});
  const auto before = Display();
  for (const std::string& fen : fens) {
    SCOPED_TRACE("fen '" + fen + "'");
    const auto lines = Ask({"position fen " + fen + (fen.empty() ? "" : " moves e7e5")});
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(CountInfoStrings(lines), 1);
    EXPECT_EQ(Display(), before);
  }
}

TEST_F(Protocol, GameLongerThanTheRecordIsStillPlayed) {
  std::string moves;
  for (int i = 0; i < 300; ++i) moves += " g1f3 g8f6 f3g1 f6g8";  // 1200 moves back to the start
  EnterUci();
  Ask({"position startpos"});
  const auto start = Display();
  EXPECT_EQ(Ask({"position startpos moves" + moves + " e2e4"}), std::vector<std::string>{});
  EXPECT_EQ(Fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 601");
  EXPECT_EQ(Ask({"position startpos moves" + moves}), std::vector<std::string>{});
  // The same board and key as the position set up directly, 1200 plies on.
  auto after = Display();
  ASSERT_EQ(after.size(), start.size());
  EXPECT_EQ(after[8], "Fen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 1200 601");
  after[8] = start[8];
  EXPECT_EQ(after, start);
}

// Lines that end before an expected token or carry nonsense do no harm: at most
// an info string, and the engine answers on.
TEST_F(Protocol, IncompleteCommandsAreHarmless) {
  const std::vector<std::string> commands = {
      "position",
      "position fen",
      "position startpos moves",
      "position startpos moves ",
      "position foo",
      "position startpos foo",
      "setoption",
      "setoption name",
      "setoption name Hash value",
      "setoption name OwnBook",
      "setoption name Ponder value",
      "setoption name Clear",
      "setoption name Clear Hash now",
      "perft",
      "perft 0",
      "perft -3",
      "perft x",
      "ucinewgame now",
  };
  EnterUci();
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    const auto lines = Ask({command});
    EXPECT_EQ(CountInfoStrings(lines), static_cast<int>(lines.size()));
  }
  EXPECT_EQ(Ask({"position startpos moves e2e4"}), std::vector<std::string>{});
  EXPECT_EQ(Fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  Send({"quit"});
  EXPECT_EQ(engine.WaitExit(), std::optional<int>(0));
}

// Every accepted Hash value rebuilds the table, which starts empty, and Clear
// Hash empties it; a value that is not a number, or none, changes nothing. The
// table is seen through a search: one from an empty table visits as many nodes
// as the first, one after it fewer. The position keys never change.
TEST_F(Protocol, HashValuesAreClampedOrIgnored) {
  struct Case {
    std::string command;
    bool empties;
  };
  const std::vector<Case> cases = {
      {"setoption name Hash value 2", true},      {"setoption name Hash value 0", true},      // taken as 1
      {"setoption name Hash value -40", true},    {"setoption name hash value 70000", true},  // taken as 512
      {"setoption name Hash value 1", true},      {"setoption name Hash value abc", false},
      {"setoption name Hash value 12abc", false}, {"setoption name Hash value 1.5", false},
      {"setoption name Hash value", false},       {"setoption name Hash", false},
      {"setoption name Clear Hash", true},
  };
  const auto searchNodes = [this] {
    Send({"go depth 5"});
    std::vector<std::string> lines;
    EXPECT_TRUE(engine.WaitForLine("bestmove", EngineProcess::DefaultTimeout, &lines));
    std::string nodes;
    for (const std::string& line : lines)
      if (line.find(" pv ") != std::string::npos) nodes = WordAfterKey(line, "nodes");
    return nodes;
  };
  EnterUci();
  Ask({"position startpos moves e2e4 e7e5"});
  const std::string key = Key();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    searchNodes();  // the table filled
    EXPECT_EQ(Ask({c.command}), std::vector<std::string>{});
    const std::string after = searchNodes();
    Ask({"setoption name Clear Hash"});
    const std::string fresh = searchNodes();  // from an empty table of the size now in force
    EXPECT_EQ(after == fresh, c.empties) << after << " nodes after, " << fresh << " from an empty table";
    EXPECT_EQ(Key(), key);
  }
}

TEST_F(Protocol, PerftListsEveryLegalMoveThenTheTotal) {
  struct Case {
    std::string fen;
    int depth;
    long long total;
  };
  const std::vector<Case> cases = {
      {StartPosition, 3, 8902},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039},  // castling, pins
      {EnPassantFen, 2, 707},
      {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 1, 24},  // promotions with their letters
  };
  EnterUci();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    Ask({"position fen " + c.fen});
    const auto before = Display();
    const auto lines = Ask({"perft " + std::to_string(c.depth)});
    ASSERT_GE(lines.size(), 2u);
    std::vector<std::string> moves;
    long long sum = 0;
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
      const size_t colon = lines[i].find(": ");
      ASSERT_NE(colon, std::string::npos) << lines[i];
      const std::string move = lines[i].substr(0, colon), count = lines[i].substr(colon + 2);
      ASSERT_TRUE(IsMoveText(move) && !count.empty() && AllOf(count, "0123456789")) << lines[i];
      moves.push_back(move);
      sum += std::stoll(count);
    }
    EXPECT_EQ(moves, LegalMoves(c.fen));
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(lines.back(), "Nodes searched: " + std::to_string(c.total));
    EXPECT_EQ(sum, c.total);
    EXPECT_EQ(Display(), before);
  }
}

TEST_F(Protocol, PerftIsObeyedBeforeUci) {
  Send({"perft 1"});
  std::vector<std::string> lines;
  ASSERT_TRUE(engine.WaitForLine("Nodes searched: 20", EngineProcess::DefaultTimeout, &lines));
  EXPECT_EQ(lines.size(), 21u);
}

}  // namespace
