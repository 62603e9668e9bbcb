// The command handler run in-process: dispatch and the uci gate, option
// parsing, the position command's game record and its refusals, and the
// tokenizer. Output written to fd 1 is captured around each command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Hash.h"
#include "Iface.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Util.h"

namespace {

// Turns a lower-case square name into a board index, rank first: "e2" becomes SquareAt(2, 5). The
// name must have two characters, as nothing is checked here.
int Sq(const std::string& name) { return SquareAt(name[1] - '0', name[0] - 'a' + 1); }

// What one command gave back: the handler's return value, which is false only when the command
// loop should end, and the captured text.
struct Outcome {
  bool result;
  std::string output;
};

// Runs one command line with standard output sent to a temporary file.
Outcome RunCommand(const std::string& line) {
  // Text already buffered must leave before the switch, or it would land in the capture and be
  // counted as this command's output.
  std::fflush(stdout);
  std::FILE* capture = std::tmpfile();
  EXPECT_NE(capture, nullptr);
  // Keeps a second descriptor for the real standard output, so that it can be put back once the
  // command has run.
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(capture), STDOUT_FILENO);
  const bool result = TestEngine().HandleCommand(line);
  // The command's own buffered text has to reach the file while descriptor 1 still points there;
  // flushed after the restore, it would go to the real output.
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string output;
  // The writes moved the file offset that the duplicated descriptors share, so reading must start
  // again from the beginning.
  std::rewind(capture);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, capture)) > 0) output.append(buffer, n);
  std::fclose(capture);
  return {result, output};
}

// For tests that look only at the printed text; the handler's return value is dropped.
std::string Output(const std::string& line) { return RunCommand(line).output; }

// Counts the lines that begin with the prefix; an empty prefix matches every line. A closing
// newline adds no extra line, so "a\nb\n" gives 2, and a last line without a newline still counts.
int CountLines(const std::string& text, const std::string& prefix) {
  int count = 0;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (text.compare(at, prefix.size(), prefix) == 0) ++count;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

class Command : public ::testing::Test {
 protected:
  // The tests share one engine, so each starts from a reset. UciMode is set because position,
  // setoption and isready are ignored until the uci command has been given.
  void SetUp() override {
    ResetEngine();
    TestEngine().UciMode = true;
  }
};

// ---------------------------------------------------------------------------
// Dispatch.

TEST_F(Command, OnlyUciQuitAndTestAreObeyedBeforeUci) {
  // Undoes what SetUp switched on, so that the gate itself can be tested.
  TestEngine().UciMode = 0;
  EXPECT_EQ(Output("isready"), "");
  EXPECT_EQ(Output("position startpos moves e2e4"), "");
  // 14 is a white pawn that still stands on its start square; once moved, the pawn reads 6, so
  // this shows that e2e4 was not played.
  EXPECT_EQ(Root().Board[Sq("e2")], 14);
  EXPECT_EQ(Root().GameMoveCount, 0);
  EXPECT_EQ(Output("setoption name Ponder value false"), "");
  EXPECT_EQ(TestEngine().PonderOption, 1);
  EXPECT_EQ(Output(" uci"), "");  // a leading space makes an empty command word
  EXPECT_EQ(TestEngine().UciMode, 0);
  EXPECT_FALSE(RunCommand("quit").result);

  // The command word is matched in any case, and this call opens the gate for the lines that
  // follow.
  const Outcome uci = RunCommand("Uci");
  EXPECT_TRUE(uci.result);
  EXPECT_EQ(uci.output, Handshake);
  EXPECT_EQ(TestEngine().UciMode, 1);
  EXPECT_EQ(Output("isready"), "readyok\n");
  EXPECT_EQ(Output("ISREADY extra words"), "readyok\n");
  EXPECT_EQ(Output("uci"), uci.output);  // again, the same lines
}

// Only the first word decides: "quit now" ends the loop, while "quitx" is another word and " quit"
// starts with an empty one. isready is left out of the silence check because it answers.
TEST_F(Command, QuitInAnyCaseEndsTheLoopAndNothingElseDoes) {
  for (const char* line : {"quit", "QUIT", "Quit", "quit now"}) EXPECT_FALSE(RunCommand(line).result) << line;
  for (const char* line : {"quitx", " quit", "isready", "frobnicate", "stop", "ponderhit"}) {
    const Outcome o = RunCommand(line);
    EXPECT_TRUE(o.result) << line;
    if (std::string(line) != "isready") {
      EXPECT_EQ(o.output, "") << line;
    }
  }
}

// ---------------------------------------------------------------------------
// Options.

TEST_F(Command, HashValueIsClampedAndRebuildsTableAndKeys) {
  struct HashCase {
    const char* line;
    int megabytes;
    int32_t entries;
  };
  // The entry counts are the table's bytes divided by 24 and rounded down: 2 MB is 2097152 / 24 =
  // 87381. Cut to 16 bits first, 65537 would become 1 and give 43690 entries instead of the 512 MB
  // result.
  const HashCase cases[] = {
      {"setoption name Hash value 2", 2, 87381},
      {"setoption name hash VALUE 2", 2, 87381},  // the same size still rebuilds
      {"SETOPTION NAME HASH VALUE 3", 3, 131072},
      {"setoption name Hash value 0", 1, 43690},
      {"setoption name Hash value -7", 1, 43690},
      {"setoption name Hash value 65537", 512, 22369621},  // clamped before it is cut to 16 bits
      {"setoption name Hash value 1", 1, 43690},
  };
  for (const HashCase& c : cases) {
    // Marks an entry so that a rebuild can be seen even when the size stays the same: the depth
    // must be back at 0 afterwards.
    TestEngine().Table.Entry(0).Depth = 3;
    EXPECT_EQ(Output(c.line), "") << c.line;
    EXPECT_EQ(TestEngine().Table.SizeMB(), c.megabytes) << c.line;
    EXPECT_EQ(TestEngine().Table.EntryCount(), c.entries) << c.line;
    EXPECT_EQ(TestEngine().Table.Entry(0).Depth, 0) << c.line;
  }
}

TEST_F(Command, HashValueThatIsNoNumberChangesNothing) {
  RunCommand("setoption name Hash value 2");
  ASSERT_EQ(TestEngine().Table.EntryCount(), 87381);
  // The mark goes in after the resize, which would have wiped it. If it survives each line below,
  // the table was neither rebuilt nor cleared.
  TestEngine().Table.Entry(0).Depth = 3;
  // In the line with two spaces before the 4, the value read is the empty token between them, so
  // the 4 is never used.
  for (const char* line : {"setoption name Hash value abc", "setoption name Hash value 64k",
                           "setoption name Hash value 1.5", "setoption name Hash value", "setoption name Hash",
                           "setoption name Hash value  4", "setoption name", "setoption"}) {
    EXPECT_EQ(Output(line), "") << line;
    EXPECT_EQ(TestEngine().Table.SizeMB(), 2) << line;
    EXPECT_EQ(TestEngine().Table.EntryCount(), 87381) << line;
    EXPECT_EQ(TestEngine().Table.Entry(0).Depth, 3) << line;
  }
}

TEST_F(Command, ClearHashNeedsExactlyTheTwoWords) {
  // Stores one entry under a made-up key. The lambda below probes with whatever CurrentKey holds
  // when it is called.
  Root().CurrentKey = 987654321;
  TestEngine().Table.StoreHash(Root().CurrentKey, 4, 55, BoundExact, 1, 2);
  const auto stored = [] { return TestEngine().Table.ProbeHash(Root().CurrentKey) != nullptr; };
  for (const char* line : {"setoption name Clear Hash now", "setoption name Clear", "setoption name Clear Table",
                           "setoption name Clear Hash ", "ucinewgame"}) {
    RunCommand(line);
    // ucinewgame sets up the start position and so changes CurrentKey. The key is put back before
    // each probe, so that a miss can only mean that the entry is gone.
    Root().CurrentKey = 987654321;
    EXPECT_TRUE(stored()) << line;
  }
  RunCommand("setoption name clear HASH");
  Root().CurrentKey = 987654321;
  EXPECT_FALSE(stored());
}

TEST_F(Command, PonderTakesTrueOrFalseInAnyCase) {
  // The steps run in order and each builds on the one before: a missing value after "True" leaves
  // 1, and a missing one after "FALSE" leaves 0.
  const std::pair<const char*, int> steps[] = {
      {"setoption name Ponder value false", 0}, {"setoption name Ponder value yes", 0},
      {"setoption name PONDER value True", 1},  {"setoption name Ponder value", 1},
      {"setoption name ponder value FALSE", 0}, {"setoption name Ponder", 0},
  };
  for (const auto& [line, value] : steps) {
    EXPECT_EQ(Output(line), "") << line;
    EXPECT_EQ(TestEngine().PonderOption, value) << line;
  }
}

TEST_F(Command, OwnBookLoadsTheBookFromTheWorkingDirectory) {
  // A writable array is needed, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/tarnwick-cwd-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // The working directory belongs to the whole process, so the old one is kept and restored at the
  // end for the tests that follow.
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(pattern), 0);

  // Starts from 1 so that the 0 below shows that a failed load switches the book off, and not
  // merely that it was never on.
  TestEngine().Book.BookEnabled = 1;
  RunCommand("setoption name OwnBook value true");  // no book here
  EXPECT_EQ(TestEngine().Book.BookEnabled, 0);

  {
    // A book of full size, all zero but for its first line: a length of 1, then the move's two
    // squares. The enclosing block closes the stream, so the bytes are on disk before the next
    // command loads them.
    std::vector<char> bytes(static_cast<size_t>(BookFileSize), 0);
    bytes[0] = 1;   // one line: e2e4
    bytes[1] = 13;
    bytes[2] = 29;
    std::ofstream out("Tarnwick.bok", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // The order matters: "maybe" keeps the 1 before it and an empty value keeps the 0. The last step
  // leaves the book enabled for the UseBook checks below.
  const std::pair<const char*, int> steps[] = {
      {"setoption name OwnBook value TRUE", 1}, {"setoption name OwnBook value maybe", 1},
      {"setoption name ownbook value False", 0}, {"setoption name OwnBook value", 0},
      {"setoption name OwnBook value true", 1},
  };
  for (const auto& [line, value] : steps) {
    EXPECT_EQ(Output(line), "") << line;
    EXPECT_EQ(TestEngine().Book.BookEnabled, value) << line;
  }
  // Shows that the file was really read: byte 0 arrives as the length and byte 2 as the second
  // square of the first move.
  EXPECT_EQ(TestEngine().Book.BookData[0].Length, 1);
  EXPECT_EQ(TestEngine().Book.BookData[0].Moves[0][1], 29);

  // The game in progress keeps its book state until the start position is set up again.
  RunCommand("position startpos");
  EXPECT_EQ(TestEngine().Book.UseBook, 1);
  RunCommand("setoption name OwnBook value false");
  EXPECT_EQ(TestEngine().Book.UseBook, 1);
  RunCommand("position startpos moves e2e4");
  EXPECT_EQ(TestEngine().Book.UseBook, 0);

  // The file goes first, since rmdir removes only an empty directory.
  std::remove("Tarnwick.bok");
  ASSERT_EQ(chdir(previous), 0);
  rmdir(pattern);
}

// ---------------------------------------------------------------------------
// The position command.

TEST_F(Command, StartposWithMovesFillsTheGameRecord) {
  // Values a fresh game never has, so that the zeros below prove that startpos resets them.
  Root().Side = 1;
  Root().GameMoveCount = 9;
  Root().ReversibleCount = 9;
  RunCommand("position startpos");
  EXPECT_EQ(Root().Side, 0);
  EXPECT_EQ(Root().GameMoveCount, 0);
  EXPECT_EQ(Root().ReversibleCount, 0);
  const PositionKey start = Root().CurrentKey;

  // Plays the game one move short to learn the key after e7e5, which the longer game must then
  // hold in its key list.
  RunCommand("position startpos moves e2e4 e7e5");
  const PositionKey afterE5 = Root().CurrentKey;
  EXPECT_EQ(Output("position startpos moves e2e4 e7e5 g1f3"), "");
  EXPECT_EQ(Root().GameMoveCount, 3);
  EXPECT_EQ(Root().Side, 1);
  // A pawn move restarts the count at 1, with its own position as the first key. Here e7e5 fills
  // GameKeys[0] and g1f3 fills GameKeys[1], making 2.
  EXPECT_EQ(Root().ReversibleCount, 2);
  EXPECT_EQ(Root().GameKeys[0], afterE5);
  EXPECT_EQ(Root().GameKeys[1], Root().CurrentKey);
  EXPECT_NE(Root().CurrentKey, start);
  // The record holds the generated moves whole.
  EXPECT_EQ(Root().GameMoves[0].From, Sq("e2"));
  EXPECT_EQ(Root().GameMoves[0].To, Sq("e4"));
  EXPECT_EQ(Root().GameMoves[0].Kind, DoublePush);
  EXPECT_EQ(Root().GameMoves[0].Piece, 14);
  EXPECT_EQ(Root().GameMoves[2].Kind, Quiet);
  EXPECT_EQ(Root().GameMoves[2].Piece, 5);

  RunCommand("position startpos moves E2E4 E7E5 G1F3");  // letters in any case
  EXPECT_EQ(Root().GameMoveCount, 3);
  EXPECT_EQ(Root().CurrentKey, Root().GameKeys[1]);

  RunCommand("position startpos e2e4");  // the word after startpos is always taken as "moves"
  EXPECT_EQ(Root().GameMoveCount, 0);
  EXPECT_EQ(Root().Board[Sq("e2")], 14);
}

TEST_F(Command, ReversibleCountRestartsAtPawnMovesAndCaptures) {
  struct RecordCase {
    const char* line;
    int moves;
    int reversible;
  };
  // The count includes the position right after the last pawn move or capture. In the castling
  // line e7e5 gives 1 and the five moves after it bring 6; in the promotion line a7a8q is a pawn
  // move, so 1 is left.
  const RecordCase cases[] = {
      {"position startpos moves g1f3 g8f6", 2, 2},
      {"position startpos moves g1f3 g8f6 f3g1 f6g8", 4, 4},
      {"position startpos moves g1f3 d7d5", 2, 1},
      {"position startpos moves e2e4 d7d5 e4d5 d8d5", 4, 1},
      {"position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1", 7, 6},  // castling goes on counting
      {"position startpos moves e2e4 g8f6 e4e5 d7d5 e5d6", 5, 1},           // en passant
      {"position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves e1d2 e8d7 a7a8q", 3, 1},
  };
  for (const RecordCase& c : cases) {
    EXPECT_EQ(Output(c.line), "") << c.line;
    EXPECT_EQ(Root().GameMoveCount, c.moves) << c.line;
    EXPECT_EQ(Root().ReversibleCount, c.reversible) << c.line;
    // The newest key always sits at count minus one, so the last stored key must be that of the
    // position on the board.
    EXPECT_EQ(Root().GameKeys[Root().ReversibleCount - 1], Root().CurrentKey) << c.line;
    // Each case starts with White to move, so an odd number of moves leaves Black, 1, to play.
    EXPECT_EQ(Root().Side, c.moves % 2) << c.line;
  }
}

TEST_F(Command, PromotionLetterChoosesThePiece) {
  // The letters q, r, b and n give 2, 3, 4 and 5. With no letter, or one that names no promotion
  // piece such as k or x, the move is still played and makes a queen.
  const std::pair<const char*, int> cases[] = {
      {"a7a8", 2}, {"a7a8q", 2}, {"a7a8R", 3}, {"a7a8b", 4}, {"a7a8n", 5}, {"a7a8k", 2}, {"a7a8x", 2},
  };
  for (const auto& [text, code] : cases) {
    const std::string line = std::string("position fen 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 moves ") + text;
    EXPECT_EQ(Output(line), "") << text;
    EXPECT_EQ(Root().Board[Sq("a8")], code) << text;
    EXPECT_EQ(Root().GameMoveCount, 1) << text;
    // The record holds the new piece, not the pawn that moved.
    EXPECT_EQ(Root().GameMoves[0].Piece, code) << text;
    // The promoted piece stays in the pawn's slot of the piece list and only its type changes, so
    // code that walks the slots can't assume that a pawn slot holds a pawn.
    EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot].Type, code) << text;
  }
}

TEST_F(Command, RefusedMoveTextKeepsThePositionAfterTheLastGoodMove) {
  RunCommand("position startpos moves e2e4");
  PositionSnapshot afterE4;
  Root().TakeSnapshot(afterE4);
  const PositionKey keyAfterE4 = Root().CurrentKey;

  // Among these are moves that are not legal here, a promotion letter on a plain pawn move,
  // cut-off text, and squares off the board.
  const char* refused[] = {"e7e4", "e2e4", "e7e5q", "e7", "e7e", "i7i5", "e7e9", "e0e1", "zzzz", "e8e8", "-"};
  for (const char* text : refused) {
    // Plays a different game first, so that the position after e2e4 can't simply be left over from
    // the previous round.
    RunCommand("position startpos moves d2d4");
    // The moves after the refused text would be legal for Black and then White, so a count of 1
    // shows that reading stopped at the refusal.
    const Outcome o = RunCommand(std::string("position startpos moves e2e4 ") + text + " e7e5 g1f3");
    EXPECT_TRUE(o.result) << text;
    EXPECT_EQ(CountLines(o.output, "info string "), 1) << text << ": " << o.output;
    // The empty prefix counts every line, so together with the check above this allows one info
    // line and nothing else.
    EXPECT_EQ(CountLines(o.output, ""), 1) << text << ": " << o.output;
    EXPECT_NE(o.output.find(text), std::string::npos) << text << ": " << o.output;
    EXPECT_EQ(Root().GameMoveCount, 1) << text;
    EXPECT_EQ(Root().Side, 1) << text;
    EXPECT_EQ(Root().CurrentKey, keyAfterE4) << text;
    EXPECT_EQ(std::memcmp(Root().Board, afterE4.Board, sizeof Root().Board), 0) << text;
  }

  // An empty token (two spaces) is refused the same way.
  const Outcome empty = RunCommand("position startpos moves e2e4  e7e5");
  EXPECT_EQ(CountLines(empty.output, "info string "), 1) << empty.output;
  EXPECT_EQ(Root().GameMoveCount, 1);
  // Black's codes are White's plus 128: 128 + 14 is a pawn still on its start square.
  EXPECT_EQ(Root().Board[Sq("e7")], 142);

  // A refused first move leaves the position just set up.
  const Outcome first = RunCommand("position startpos moves e2e4q e2e4");
  EXPECT_EQ(CountLines(first.output, "info string "), 1);
  EXPECT_EQ(Root().GameMoveCount, 0);
  EXPECT_EQ(Root().Side, 0);
  EXPECT_EQ(Root().Board[Sq("e2")], 14);
}

TEST_F(Command, FenFieldsEndAtMovesOrAfterSix) {
  struct FenCase {
    const char* line;
    int moves;
  };
  // Four fields are enough, the two counters may be left out, and the word moves, in any case,
  // ends the fields early. After six fields the next word is the moves keyword.
  const FenCase cases[] = {
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4", 1},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - MOVES e2e4 e7e5", 2},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 moves e2e4", 1},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4 e7e5", 2},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
      {"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 0},
  };
  for (const FenCase& c : cases) {
    TestEngine().Book.BookEnabled = 1;
    EXPECT_EQ(Output(c.line), "") << c.line;
    EXPECT_EQ(Root().GameMoveCount, c.moves) << c.line;
    EXPECT_EQ(Root().Side, c.moves % 2) << c.line;
    EXPECT_EQ(Root().Board[Sq("e4")], c.moves ? 6 : 0) << c.line;
  }
  // Only the start text itself, counters included, arms the book.
  TestEngine().Book.BookEnabled = 1;
  RunCommand("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4");
  EXPECT_EQ(TestEngine().Book.UseBook, 1);
  RunCommand("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - moves e2e4");
  EXPECT_EQ(TestEngine().Book.UseBook, 0);
  TestEngine().Book.BookEnabled = 0;

  // Two spaces make an empty field, which counts as one of the six.
  Root().Side = 1;
  // The fields become the placement, an empty one, "w", "KQkq", "-" and "0". The empty one falls
  // where the side to move belongs, so White is not read and Side is 1 afterwards.
  RunCommand("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  w KQkq - 0 1");
  EXPECT_EQ(Root().Side, 1);
  EXPECT_EQ(Root().Board[Sq("e1")], 1);  // "w" landed in the castling field
  EXPECT_EQ(Root().GameMoveCount, 0);
}

TEST_F(Command, RefusedFenKeepsPositionAndRecord) {
  RunCommand("position startpos moves e2e4");
  const PositionKey key = Root().CurrentKey;
  // An empty board, a rank that is too long, and texts with too few fields. The e7e5 in two of
  // them would be legal in the position being kept, so a count of 1 shows that the moves of a
  // refused line are not played.
  for (const char* line : {"position fen 8/8/8/8/8/8/8/8 w - - 0 1 moves e7e5",
                           "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR9 w KQkq - 0 1",
                           "position fen 4k3/8/8/8/8/8/8/4K3 w moves e7e5", "position fen 4k3/8/8/8/8/8/8/4K3",
                           "position fen"}) {
    const Outcome o = RunCommand(line);
    EXPECT_EQ(CountLines(o.output, "info string "), 1) << line << ": " << o.output;
    EXPECT_EQ(CountLines(o.output, ""), 1) << line << ": " << o.output;
    EXPECT_EQ(Root().GameMoveCount, 1) << line;
    EXPECT_EQ(Root().Side, 1) << line;
    EXPECT_EQ(Root().CurrentKey, key) << line;
    EXPECT_EQ(Root().Board[Sq("e4")], 6) << line;
  }
}

TEST_F(Command, OtherSubcommandsAppendToTheRecord) {
  RunCommand("position startpos moves e2e4");
  // A second word other than startpos or fen sets up nothing, so the moves go on from the current
  // position. e7e5 is a pawn move, hence a reversible count of 1.
  EXPECT_EQ(Output("position again moves e7e5"), "");
  EXPECT_EQ(Root().GameMoveCount, 2);
  EXPECT_EQ(Root().Side, 0);
  EXPECT_EQ(Root().ReversibleCount, 1);
  EXPECT_EQ(Output("position"), "");
  EXPECT_EQ(Root().GameMoveCount, 2);
  // 128 + 6 is a black pawn that has left its start square.
  EXPECT_EQ(Root().Board[Sq("e5")], 134);
}

TEST_F(Command, LongGamesPlayOnPastTheRecord) {
  std::string line = "position startpos moves";
  for (int i = 0; i < 258; ++i) line += " g1f3 g8f6 f3g1 f6g8";  // 1032 reversible moves
  const PositionKey start = Root().CurrentKey;
  EXPECT_EQ(Output(line), "");
  // The record stops at 1024 moves while the last 8 are still played on the board. 1024 is a whole
  // number of four-move rounds, so the last recorded move is f6g8.
  EXPECT_EQ(Root().GameMoveCount, 1024);
  EXPECT_EQ(Root().GameMoves[1023].From, Sq("f6"));
  EXPECT_EQ(Root().GameMoves[1023].To, Sq("g8"));
  EXPECT_EQ(Root().Side, 0);
  EXPECT_EQ(Root().CurrentKey, start);
  EXPECT_EQ(Root().Board[Sq("g1")], 5);
  // 1032 - 4 * 256 = 8, so the current key is found in GameKeys[7].
  EXPECT_EQ(Root().ReversibleCount, 1032 % 256);  // the count is one byte, and the keys have room for each value
  EXPECT_EQ(Root().GameKeys[Root().ReversibleCount - 1], Root().CurrentKey);
}

TEST_F(Command, UciNewGameSetsUpTheStartPosition) {
  // Leaves moves in the record, so that the zeros below come from ucinewgame.
  RunCommand("position startpos moves e2e4 e7e5");
  // Setting up the start position copies this into UseBook, which is checked below.
  TestEngine().Book.BookEnabled = 1;
  EXPECT_EQ(Output("ucinewgame"), "");
  EXPECT_EQ(Root().GameMoveCount, 0);
  EXPECT_EQ(Root().ReversibleCount, 0);
  EXPECT_EQ(Root().Side, 0);
  EXPECT_EQ(Root().Board[Sq("e2")], 14);
  EXPECT_EQ(TestEngine().Book.UseBook, 1);
  TestEngine().Book.BookEnabled = 0;
}

// ---------------------------------------------------------------------------
// The tokenizer.

TEST(NextToken, TakesOneSeparatorPerCall) {
  struct TokenCase {
    std::string line;
    char separator;
    std::vector<std::string> tokens;  // until the line is empty
  };
  // For "a  b" the first call takes "a" and leaves " b", and the second takes the empty text
  // before that space. A separator at the end yields no extra token.
  const TokenCase cases[] = {
      {"a  b", ' ', {"a", "", "b"}},
      {"", ' ', {""}},
      {"e2e4 ", ' ', {"e2e4"}},
      {" x", ' ', {"", "x"}},
      {"abc", ' ', {"abc"}},
      {"rnbqkbnr/pppppppp/8", '/', {"rnbqkbnr", "pppppppp", "8"}},
      {"a b/c", '/', {"a b", "c"}},
  };
  for (const TokenCase& c : cases) {
    std::string line = c.line;
    std::vector<std::string> tokens;
    // The loop body runs once even for an empty line, which gives one empty token. The limit of 10
    // ends the loop should a call fail to shorten the line.
    do tokens.push_back(NextToken(line, c.separator));
    while (!line.empty() && tokens.size() < 10);
    EXPECT_EQ(tokens, c.tokens) << "'" << c.line << "'";
    EXPECT_EQ(line, "") << "'" << c.line << "'";
  }
  std::string empty;
  // Without a second argument the default separator is used, and calling again on an exhausted
  // line keeps giving empty tokens.
  EXPECT_EQ(NextToken(empty), "");
  EXPECT_EQ(NextToken(empty), "");
  EXPECT_EQ(empty, "");
}

}  // namespace
