// The opening book: loading the file, choosing the block of lines that continue
// the game, drawing from it in proportion to the lines, and refusing book moves
// that are not legal in the game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Book.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Think/Think.h"

namespace {

int Sq(const std::string& name) { return SquareAt(name[1] - '0', name[0] - 'a' + 1); }

std::string SquaresText(int from, int to) {
  return from >= 1 && from <= 64 && to >= 1 && to <= 64 ? std::string(SquareNames[from]) + SquareNames[to] : "?";
}

// A book of BookLineCount empty records.
OpeningBook EmptyBook() {
  OpeningBook book;
  book.BookData = std::make_unique<BookLine[]>(BookLineCount);
  return book;
}

class BookProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    book.UseBook = true;
  }

  void SetLine(int index, const std::vector<std::string>& moves) {
    BookLine& line = book.BookData[index];
    line = BookLine{};
    line.Length = static_cast<uint8_t>(moves.size());
    for (size_t k = 0; k < moves.size(); ++k) {
      line.Moves[k][0] = static_cast<uint8_t>(Sq(moves[k].substr(0, 2)));
      line.Moves[k][1] = static_cast<uint8_t>(Sq(moves[k].substr(2, 2)));
    }
  }

  void SetLines(const std::vector<std::vector<std::string>>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) SetLine(static_cast<int>(i), lines[i]);
  }

  // Plays the moves from the start position and records them as the game.
  static void Game(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      const Move move = FindMove(text);
      MakeMove(Root(), move);
      Root().GameMoves[Root().GameMoveCount++] = move;
    }
  }

  // How often each answer comes in the given number of probes; a failed probe
  // counts as "none".
  std::map<std::string, int> Answers(int probes) {
    std::map<std::string, int> answers;
    for (int i = 0; i < probes; ++i) {
      book.UseBook = 1;
      Move move{};
      ++answers[ProbeBook(Root(), book, move) ? SquaresText(move.From, move.To) : "none"];
    }
    return answers;
  }

  OpeningBook book = EmptyBook();  // the book probed: empty records but for the lines set
};

TEST_F(BookProbe, EmptyGameDrawsAmongAllLines) {
  SetLines({{"d2d4", "d7d5"}, {"e2e4", "c7c5"}, {"e2e4", "e7e5"}});
  const auto answers = Answers(600);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_GT(answers.at("d2d4"), 150);  // about a third
  EXPECT_LT(answers.at("d2d4"), 250);
  EXPECT_EQ(answers.at("d2d4") + answers.at("e2e4"), 600);
}

TEST_F(BookProbe, BlockOfLinesContinuingTheGame) {
  SetLines({{"d2d4", "d7d5"}, {"e2e4", "c7c5"}, {"e2e4", "e7e5"}});
  Game({"e2e4"});
  const auto answers = Answers(400);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_GT(answers.at("c7c5"), 140);
  EXPECT_GT(answers.at("e7e5"), 140);

  Move move{};
  move.From = 99;
  ASSERT_TRUE(ProbeBook(Root(), book, move));
  EXPECT_EQ(book.UseBook, 1);
  EXPECT_TRUE(move.From == Sq("c7") || move.From == Sq("e7"));

  // No line goes on beyond e2e4 e7e5: the book is off and the move untouched.
  Game({"e7e5"});
  move.From = 99;
  book.UseBook = 1;
  EXPECT_FALSE(ProbeBook(Root(), book, move));
  EXPECT_EQ(book.UseBook, 0);
  EXPECT_EQ(move.From, 99);
}

TEST_F(BookProbe, BlockEndsAtTheFirstLineThatLeavesTheGame) {
  SetLines({{"a2a3", "a7a6"},
            {"d2d4", "d7d5", "c2c4"},
            {"d2d4", "g8f6", "c2c4"},
            {"e2e4", "e7e5"},
            {"g1f3", "d7d5"}});
  Game({"d2d4"});
  auto answers = Answers(200);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers.count("d7d5") && answers.count("g8f6"));

  Game({"d7d5"});
  answers = Answers(20);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers.at("c2c4"), 20);
}

// The block itself, as positions in the book: from the first line that goes
// on past the game up to (not including) the first after it that leaves the
// game; lines that only end with the game neither open nor close it.
TEST(BookBlock, RunsFromTheFirstLineGoingOnToTheFirstLeavingTheGame) {
  const std::vector<std::vector<std::string>> book = {
      {"a2a3", "a7a6"},          // 0
      {"d2d4"},                  // 1: ends with d2d4, before the block
      {"d2d4", "d7d5", "c2c4"},  // 2
      {"d2d4", "g8f6", "c2c4"},  // 3
      {"d2d4"},                  // 4: ends with d2d4, inside the block
      {"d2d4", "g8f6"},          // 5
      {"e2e4", "e7e5"},          // 6
      {"g1f3", "d7d5"},          // 7: the book's last line
  };
  std::vector<BookLine> lines;
  for (const std::vector<std::string>& moves : book) {
    BookLine& line = lines.emplace_back();
    line.Length = static_cast<uint8_t>(moves.size());
    for (size_t k = 0; k < moves.size(); ++k) {
      line.Moves[k][0] = static_cast<uint8_t>(Sq(moves[k].substr(0, 2)));
      line.Moves[k][1] = static_cast<uint8_t>(Sq(moves[k].substr(2, 2)));
    }
  }
  struct Case {
    std::vector<std::string> game;
    int begin, end;  // equal: no line goes on, the block is empty
  };
  const Case cases[] = {
      {{}, 0, 8},                // every line
      {{"d2d4"}, 2, 6},
      {{"d2d4", "d7d5"}, 2, 3},
      {{"d2d4", "g8f6"}, 3, 4},  // line 5 matches again after line 4 left: not in the block
      {{"g1f3"}, 7, 8},          // up to the end of the book
      {{"a2a3", "a7a6"}, 0, 0},  // the only line ends here
      {{"e2e4", "e7e5"}, 0, 0},
      {{"c2c4"}, 0, 0},          // never in the book
  };
  for (const Case& c : cases) {
    std::vector<Move> game;
    std::string text;
    for (const std::string& move : c.game) {
      game.push_back(Move{});
      game.back().From = static_cast<uint8_t>(Sq(move.substr(0, 2)));
      game.back().To = static_cast<uint8_t>(Sq(move.substr(2, 2)));
      text += " " + move;
    }
    const BookBlock block = FindBookBlock(lines, game);
    if (c.begin == c.end) {
      EXPECT_EQ(block.Begin, block.End) << text;
    } else {
      EXPECT_EQ(block.Begin, c.begin) << text;
      EXPECT_EQ(block.End, c.end) << text;
    }
  }
  EXPECT_EQ(FindBookBlock({}, {}).Begin, FindBookBlock({}, {}).End) << "an empty book";
}

TEST_F(BookProbe, LinesEndingWhereTheGameStandsAreDrawnAgain) {
  // Lines 2 and 4 end at the game's move: before the block and inside it.
  SetLines({{"d2d4", "d7d5"}, {"e2e4"}, {"e2e4", "c7c5"}, {"e2e4"}, {"e2e4", "e7e5"}, {"g1f3", "g8f6"}});
  Game({"e2e4"});
  const auto answers = Answers(400);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_GT(answers.at("c7c5"), 140);
  EXPECT_GT(answers.at("e7e5"), 140);
}

TEST_F(BookProbe, RepeatedLinesRaiseTheirChance) {
  SetLines({{"e2e4", "c7c5"}, {"e2e4", "e7e5"}, {"e2e4", "e7e5"}, {"e2e4", "e7e5"}});
  Game({"e2e4"});
  const auto answers = Answers(800);
  EXPECT_GT(answers.at("e7e5"), 540);  // about three quarters
  EXPECT_LT(answers.at("e7e5"), 660);
  EXPECT_EQ(answers.at("c7c5") + answers.at("e7e5"), 800);
}

TEST_F(BookProbe, BlockMayReachTheLastLineOfTheBook) {
  SetLine(BookLineCount - 2, {"e2e4", "c7c5"});
  SetLine(BookLineCount - 1, {"e2e4", "e7e5"});
  Game({"e2e4"});
  const auto answers = Answers(200);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers.count("c7c5") && answers.count("e7e5"));
}

TEST_F(BookProbe, GameOutsideTheBookSwitchesItOff) {
  SetLines({{"d2d4", "d7d5"}, {"e2e4", "e7e5"}});
  Game({"c2c4"});
  Move move{};
  EXPECT_FALSE(ProbeBook(Root(), book, move));
  EXPECT_EQ(book.UseBook, 0);

  // An empty book has nothing even for the empty game.
  book = EmptyBook();
  ResetEngine();
  book.UseBook = 1;
  EXPECT_FALSE(ProbeBook(Root(), book, move));
  EXPECT_EQ(book.UseBook, 0);
}

struct LegalityCase {
  std::vector<std::string> line;  // the game, then the book's next move
  bool accepted;
};

TEST_F(BookProbe, BookMoveMustBeLegalInTheGame) {
  const LegalityCase cases[] = {
      {{"e2e4", "e7e5"}, true},
      {{"e2e4", "e7e4"}, false},                        // no such move
      {{"e2e4", "d2d4"}, false},                        // the other side's move
      {{"e2e4", "f7f6", "d1h5", "a7a6"}, false},        // leaves the king in check
      {{"e2e4", "f7f6", "d1h5", "g7g6"}, true},
      {{"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1g1"}, true},  // castling as the king's move
  };
  for (const LegalityCase& c : cases) {
    ResetEngine();
    book = EmptyBook();
    SetLines({c.line});
    Game(std::vector<std::string>(c.line.begin(), c.line.end() - 1));
    book.UseBook = 1;
    Move move{};
    EXPECT_EQ(ProbeBook(Root(), book, move), c.accepted) << c.line.back();
    EXPECT_EQ(book.UseBook, c.accepted ? 1 : 0) << c.line.back();
    if (c.accepted) {
      EXPECT_EQ(SquaresText(move.From, move.To), c.line.back());
    }
  }

  // Squares off the board are refused, not used.
  ResetEngine();
  book = EmptyBook();
  book.BookData[0].Length = 1;
  book.BookData[0].Moves[0][0] = 0;
  book.BookData[0].Moves[0][1] = 200;
  book.UseBook = 1;
  Move move{};
  EXPECT_FALSE(ProbeBook(Root(), book, move));
  EXPECT_EQ(book.UseBook, 0);
}

// ---------------------------------------------------------------------------
// Loading.

class BookFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarnwick-book-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    book.BookData[0].Length = 7;  // marks the book in memory
    book.BookData[BookLineCount - 1].Moves[49][1] = 7;
  }
  void TearDown() override {
    for (const std::string& file : written) std::remove(file.c_str());
    rmdir(dir.c_str());
  }

  std::string Write(const std::string& name, const std::vector<char>& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    written.push_back(path);
    return path;
  }

  static std::vector<char> Pattern(size_t size) {
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 101) % 251);
    return bytes;
  }

  bool BookUntouched() const {
    return book.BookData[0].Length == 7 && book.BookData[BookLineCount - 1].Moves[49][1] == 7;
  }

  OpeningBook book = EmptyBook();  // the book loaded into
  std::string dir;
  std::vector<std::string> written;
};

TEST_F(BookFile, MissingOrShortFileLeavesTheBookAsItWas) {
  EXPECT_FALSE(LoadBook(book, (dir + "/none.bok").c_str()));
  EXPECT_TRUE(BookUntouched());
  EXPECT_FALSE(LoadBook(book, Write("empty.bok", {}).c_str()));
  EXPECT_TRUE(BookUntouched());
  EXPECT_FALSE(LoadBook(book, Write("short.bok", Pattern(static_cast<size_t>(BookFileSize) - 1)).c_str()));
  EXPECT_TRUE(BookUntouched());
  EXPECT_FALSE(LoadBook(book, dir.c_str()));  // a directory is no book
  EXPECT_TRUE(BookUntouched());
}

TEST_F(BookFile, FullFileIsReadWholeAndNothingBeyondIt) {
  const std::vector<char> bytes = Pattern(static_cast<size_t>(BookFileSize));
  ASSERT_TRUE(LoadBook(book, Write("full.bok", bytes).c_str()));
  EXPECT_EQ(std::memcmp(book.BookData.get(), bytes.data(), bytes.size()), 0);

  book = EmptyBook();
  std::vector<char> longer = Pattern(static_cast<size_t>(BookFileSize) + 303);
  ASSERT_TRUE(LoadBook(book, Write("long.bok", longer).c_str()));
  EXPECT_EQ(std::memcmp(book.BookData.get(), longer.data(), static_cast<size_t>(BookFileSize)), 0);
}

// Start-up reads the book from the working directory, or leaves it off; the
// start position then asks the book exactly when it is on. Keys follow the
// seed alone.
TEST_F(BookFile, StartUpLoadsTheBookOrLeavesItOff) {
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  struct Case {
    const char* what;
    bool file;
    BookAtStart book;
    bool after;
  };
  const Case cases[] = {
      {"no file to load", false, BookAtStart::Load, false},
      {"loaded", true, BookAtStart::Load, true},
      {"off beside a file", true, BookAtStart::Off, false},
  };
  const PositionKey startKey = Engine({.Seed = 1, .Book = BookAtStart::Off}).Root.CurrentKey;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.file) Write(BookFileName, Pattern(static_cast<size_t>(BookFileSize)));
    const Engine engine({.Seed = 1, .Book = c.book});
    EXPECT_TRUE(engine.TableReady);
    EXPECT_EQ(engine.Book.BookEnabled, c.after);
    EXPECT_EQ(engine.Book.UseBook, c.after);
    EXPECT_EQ(PositionFEN(engine.Root), StartFEN);
    EXPECT_EQ(engine.Root.CurrentKey, startKey);
  }
  // The keys are the process's constants, whatever the seed of the book's draws.
  EXPECT_EQ(Engine({.Seed = 2, .Book = BookAtStart::Off}).Root.CurrentKey, startKey);
  ASSERT_EQ(chdir(saved), 0);
}

}  // namespace
