// The book maker and tarnwick-book: algebraic moves resolved against the
// engine's legal moves, the PGN and catalogue readers, building, checking and
// listing books, the engine's probe on a built book, and the command itself.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Book.h"
#include "BookMaker.h"
#include "EngineProcess.h"
#include "Iface.h"
#include "Main.h"
#include "TestUtil.h"
#include "Think/Think.h"
#include "Util.h"

#ifndef TARNWICK_BOOK_TOOL
#define TARNWICK_BOOK_TOOL "tarnwick-book"
#endif

using namespace BookMaker;
using namespace std::string_literals;

namespace {

constexpr const char* DebianCatalogue = "/usr/share/scid/data/scid.eco";

std::string Uci(int from, int to) { return SquareText(from) + SquareText(to); }

std::string LineText(const uint8_t squares[][2], int length) {
  std::string text;
  for (int k = 0; k < length; ++k) {
    if (k > 0) text += ' ';
    text += Uci(squares[k][0], squares[k][1]);
  }
  return text;
}

std::string LineText(const BookLine& line) { return LineText(line.Moves, line.Length); }

int SquareOf(const std::string& name) { return SquareAt(name[1] - '0', name[0] - 'a' + 1); }

// UCI texts as moves of only their squares, as the game record compares them.
std::vector<Move> SquaresOnly(const std::vector<std::string>& texts) {
  std::vector<Move> moves;
  for (const std::string& text : texts) {
    Move move{};
    move.From = static_cast<uint8_t>(SquareOf(text.substr(0, 2)));
    move.To = static_cast<uint8_t>(SquareOf(text.substr(2, 2)));
    moves.push_back(move);
  }
  return moves;
}

std::string Listing(const std::vector<Continuation>& moves) {
  std::string text;
  for (const Continuation& c : moves) text += Uci(c.From, c.To) + ":" + std::to_string(c.Lines) + " ";
  return text;
}

// Every line a reader hands out.
std::vector<SourceLine> ReadText(const std::string& text, InputFormat format) {
  std::vector<SourceLine> lines;
  ByteSource source{std::string_view(text)};
  const LineHandler take = [&](const SourceLine& line) { lines.push_back(line); };
  if (format == InputFormat::Pgn)
    ReadPgn(source, take);
  else
    ReadCatalogue(source, take);
  return lines;
}

// A source line resolved to UCI text, or "rejected: <fault>".
std::string Resolved(const SourceLine& line) {
  ResolvedLine resolved;
  LineFault fault;
  if (!ResolveLine(line, resolved, fault)) return "rejected: " + fault.Text;
  return LineText(resolved.Squares, resolved.Length);
}

struct Built {
  std::vector<BookLine> Image;
  BuildSummary Summary;
  std::vector<std::string> Reports;
  std::string Error;
  bool Ok = false;
};

Built BuildFromPgn(const std::string& pgn, BuildOptions options = {}) {
  Built built;
  BookBuilder builder([&](const std::string& message) { built.Reports.push_back(message); });
  ByteSource source{std::string_view(pgn)};
  ReadPgn(source, [&](const SourceLine& line) { builder.Add(line, "test.pgn"); });
  built.Ok = builder.Finish(options, built.Image, built.Summary, built.Error);
  return built;
}

// Lines of a book image as text, in record order, without the empty records.
std::vector<std::string> BookLines(const std::vector<BookLine>& image) {
  std::vector<std::string> lines;
  for (const BookLine& line : image)
    if (line.Length) lines.push_back(LineText(line));
  return lines;
}

class BookMakerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngine(); }
};

// ---------------------------------------------------------------------------
// Algebraic notation.

struct SanCase {
  const char* Fen;  // nullptr: the start position
  const char* Moves;  // UCI moves played first
  const char* San;
  const char* Expected;  // UCI move, or "illegal", "ambiguous", "no move"
};

std::string Expectation(SanStatus status, const Move& move) {
  switch (status) {
    case SanStatus::Ok: return MoveText(move, true);
    case SanStatus::Illegal: return "illegal";
    case SanStatus::Ambiguous: return "ambiguous";
    case SanStatus::NotAMove: return "no move";
  }
  return "?";
}

constexpr const char* TwoKnights = "4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1";
constexpr const char* TwoRooks = "4k3/8/8/R7/8/8/8/R3K3 w - - 0 1";
constexpr const char* ThreeQueens = "1k6/8/8/8/4Q2Q/8/8/K6Q w - - 0 1";
constexpr const char* PinnedKnight = "4k3/4r3/8/8/8/8/4N3/1N2K3 w - - 0 1";
constexpr const char* Promotions = "r1n1k3/1P6/8/8/8/8/8/4K3 w - - 0 1";
constexpr const char* Castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
constexpr const char* BlackCastles = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
constexpr const char* EnPassant = "e2e4 a7a6 e4e5 d7d5";
constexpr const char* Scholar = "e2e4 e7e5 f1c4 b8c6 d1h5 g8f6";

const SanCase SanCases[] = {
    {nullptr, "", "e4", "e2e4"},
    {nullptr, "", "Nf3", "g1f3"},
    {nullptr, "", "Nf3!?", "g1f3"},
    {nullptr, "", "e4!!", "e2e4"},
    {nullptr, "", "Ng1f3", "g1f3"},
    {nullptr, "", "Ng1-f3", "g1f3"},
    {nullptr, "", "e2-e4", "e2e4"},
    {nullptr, "", "Pe4", "e2e4"},
    {nullptr, "", "Ke2", "illegal"},
    {nullptr, "", "e5", "illegal"},
    {nullptr, "", "Nf6", "illegal"},
    {nullptr, "", "Bb5", "illegal"},
    {nullptr, "", "O-O", "illegal"},
    {nullptr, "", "e4=Q", "illegal"},
    {nullptr, "", "", "no move"},
    {nullptr, "", "Zf3", "no move"},
    {nullptr, "", "e9", "no move"},
    {nullptr, "", "Nxx3", "no move"},
    {nullptr, "", "--", "no move"},
    {nullptr, "", "e4e5e6", "no move"},
    {nullptr, "", "+", "no move"},
    {nullptr, "", "e8=K", "no move"},
    {TwoKnights, "", "Nbd2", "b1d2"},
    {TwoKnights, "", "Nfd2", "f3d2"},
    {TwoKnights, "", "N1d2", "b1d2"},
    {TwoKnights, "", "Nd2", "ambiguous"},
    {TwoRooks, "", "R1a3", "a1a3"},
    {TwoRooks, "", "R5a3", "a5a3"},
    {TwoRooks, "", "Raa3", "ambiguous"},
    {ThreeQueens, "", "Qh4e1", "h4e1"},
    {ThreeQueens, "", "Qee1", "e4e1"},
    {ThreeQueens, "", "Q1e1", "h1e1"},
    {ThreeQueens, "", "Qhe1", "ambiguous"},
    {ThreeQueens, "", "Q4e1", "ambiguous"},
    {ThreeQueens, "", "Qe1", "ambiguous"},
    {PinnedKnight, "", "Nc3", "b1c3"},  // the knight on e2 is pinned: no ambiguity
    {PinnedKnight, "", "Nec3", "illegal"},
    {Promotions, "", "b8=Q", "b7b8q"},
    {Promotions, "", "b8Q", "b7b8q"},
    {Promotions, "", "b8=N", "b7b8n"},
    {Promotions, "", "b8r", "b7b8r"},
    {Promotions, "", "b8(B)", "b7b8b"},
    {Promotions, "", "bxa8=R", "b7a8r"},
    {Promotions, "", "bxc8=Q+", "b7c8q"},
    {Promotions, "", "bxc8N", "b7c8n"},
    {Promotions, "", "b8", "ambiguous"},  // which piece?
    {Promotions, "", "Kd2", "e1d2"},
    {Castles, "", "O-O", "e1g1"},
    {Castles, "", "0-0", "e1g1"},
    {Castles, "", "O-O-O", "e1c1"},
    {Castles, "", "0-0-0+", "e1c1"},
    {BlackCastles, "", "O-O", "e8g8"},
    {BlackCastles, "", "O-O-O", "e8c8"},
    {nullptr, EnPassant, "exd6", "e5d6"},
    {nullptr, EnPassant, "exd6e.p.", "e5d6"},
    {nullptr, EnPassant, "exd6ep", "e5d6"},
    {nullptr, EnPassant, "e6", "e5e6"},
    {nullptr, EnPassant, "d6", "illegal"},  // a push names no capture onto the square
    {nullptr, Scholar, "Qxf7#", "h5f7"},
    {nullptr, Scholar, "Qxf7+", "h5f7"},
    {nullptr, Scholar, "Qf7", "h5f7"},
    {nullptr, Scholar, "Bxf7+", "c4f7"},
    {nullptr, Scholar, "Qxf6", "illegal"},
};

TEST_F(BookMakerTest, BookSanFormsResolveToTheOneLegalMove) {
  for (const SanCase& c : SanCases) {
    Position pos{};
    ASSERT_TRUE(SetFEN(pos, c.Fen ? c.Fen : StartFEN));
    std::istringstream moves(c.Moves);
    for (std::string text; moves >> text;) {
      Move played{};
      ASSERT_TRUE(ResolveUci(pos, text, played)) << text << " after '" << c.Moves << "'";
      PlayMove(pos, played);
    }
    Move move{};
    const SanStatus status = ResolveSan(pos, c.San, move);
    EXPECT_EQ(Expectation(status, move), c.Expected) << "'" << c.San << "' in " << (c.Fen ? c.Fen : "startpos")
                                                     << " after '" << c.Moves << "'";
  }
}

TEST_F(BookMakerTest, BookSanRejectsOddBytesAndHugeTexts) {
  Position pos{};
  SetFEN(pos, StartFEN);
  Move move{};
  EXPECT_EQ(ResolveSan(pos, std::string("e4\0", 3), move), SanStatus::NotAMove);
  EXPECT_EQ(ResolveSan(pos, "\xff\xfe" "e4", move), SanStatus::NotAMove);
  EXPECT_EQ(ResolveSan(pos, std::string(100000, 'N') + "f3", move), SanStatus::NotAMove);
  EXPECT_EQ(ResolveSan(pos, std::string(100000, '+'), move), SanStatus::NotAMove);
}

// ---------------------------------------------------------------------------
// Readers.

TEST_F(BookMakerTest, BookPgnMainLinesSkipTagsCommentsVariationsAndResults) {
  const std::string pgn =
      "\xEF\xBB\xBF[Event \"Quirks: \\\"quoted\\\" ] { ; (\"]\n"
      "[Site \"?\"]\n"
      "% an escape line 1. a4 *\n"
      "{A comment (1. h4) \xff\x00 over\ntwo lines} 1. e4 $1 e5!? 2. Nf3 ; rest of line 2... a6\n"
      "2... Nc6 (2... d6 3. d4 {nested ( } (3. Bc4 Be7) exd4) 3. Bb5 a6 $14 4. Ba4 1-0\n"
      "\n"
      "[Event \"second\"]\n"
      "1.d4 d5 2.c4 e6 1/2-1/2\n"
      "[Event \"third, its result missing\"]\n"
      "1. c4\n"
      "[Event \"fourth\"]\n"
      "1. e4 a6 2. e5 d5 3. exd6 e.p. 3...Nf6 0-1\n"
      "1. Nf3 d5 2 g3 *\n"
      "[Event \"no moves\"] *\n"
      "[FEN \"8/8/8/8/8/8/8/K1k5 w - - 0 1\"] 1. Kb2 *\n"
      "[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"] 1. f4 *\n"
      "1. h3"s;  // the file ends without a result
  const std::vector<SourceLine> games = ReadText(pgn, InputFormat::Pgn);
  std::vector<std::string> lines;
  for (const SourceLine& game : games) lines.push_back(Resolved(game));
  const std::vector<std::string> expected = {
      "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4",
      "d2d4 d7d5 c2c4 e7e6",
      "c2c4",
      "e2e4 a7a6 e4e5 d7d5 e5d6 g8f6",
      "g1f3 d7d5 g2g3",
      "",
      "rejected: the game starts from a set-up position (FEN tag), not from the initial one",
      "f2f4",
      "h2h3",
  };
  EXPECT_EQ(lines, expected);
  ASSERT_EQ(games.size(), expected.size());
  EXPECT_EQ(games[0].LineNumber, 1u);
  EXPECT_EQ(games[1].LineNumber, 8u);
  EXPECT_EQ(games[4].LineNumber, 14u);  // a game without tags starts at its first move
}

TEST_F(BookMakerTest, BookPgnReportsTheMoveThatDoesNotResolveWithItsLine) {
  const Built built = BuildFromPgn(
      "[Event \"a\"]\n1. e4 e5\n2. Ke3 Nc6 *\n"
      "[Event \"b\"]\n1. d3 e5 2. Nd2 e4 3. Nf3 *\n"
      "[Event \"c\"]\n1. d4 d5 2. Xq9 *\n"
      "[Event \"d\"]\n1. c4 *\n");
  ASSERT_TRUE(built.Ok) << built.Error;
  const std::vector<std::string> reports = {
      "test.pgn:3: 2.Ke3 is not a legal move here (in the line from line 1); line skipped",
      "test.pgn:5: 3.Nf3 is ambiguous here (in the line from line 4); line skipped",
      "test.pgn:7: 2.Xq9 is not a move in algebraic notation (in the line from line 6); line skipped",
  };
  EXPECT_EQ(built.Reports, reports);
  EXPECT_EQ(built.Summary.Read, 4);
  EXPECT_EQ(built.Summary.Rejected, 3);
  EXPECT_EQ(built.Summary.ByReason[static_cast<int>(Rejection::Illegal)], 1);
  EXPECT_EQ(built.Summary.ByReason[static_cast<int>(Rejection::Ambiguous)], 1);
  EXPECT_EQ(built.Summary.ByReason[static_cast<int>(Rejection::NotAMove)], 1);
  EXPECT_EQ(BookLines(built.Image), std::vector<std::string>{"c2c4"});
}

TEST_F(BookMakerTest, BookCatalogueEntriesSpanLinesAndEndAtTheStar) {
  const std::string catalogue =
      "\xEF\xBB\xBF# comment \"with a quote\" and a * star\n"
      "A00a \"Start position\"  *\n"
      "A00b \"Barnes\"  1.f3 *\n"
      "C60 \"Two lines\"  1.e4 e5 2.Nf3\n"
      "  Nc6 3.Bb5 *\n"
      "# a comment between the lines of an entry\n"
      "B01 \"Unclosed\"  1.e4 d5\n"
      "B02 \"Next\"  1.e4 Nf6 *\n"
      "C00 \"Illegal\"  1.e4 e6 2.Ke3 *\n"
      "D00 \"Cut off\"  1.d4 d5 2.";
  const std::vector<SourceLine> entries = ReadText(catalogue, InputFormat::Catalogue);
  std::vector<std::string> lines;
  std::vector<uint32_t> starts;
  for (const SourceLine& entry : entries) {
    lines.push_back(Resolved(entry));
    starts.push_back(entry.LineNumber);
  }
  const std::vector<std::string> expected = {
      "",
      "f2f3",
      "e2e4 e7e5 g1f3 b8c6 f1b5",
      "rejected: the entry is not closed by '*' before the next one",
      "e2e4 g8f6",
      "rejected: 2.Ke3 is not a legal move here",
      "rejected: the file ends inside the entry, before its '*'",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(starts, (std::vector<uint32_t>{2, 3, 4, 7, 8, 9, 10}));
}

TEST_F(BookMakerTest, BookFormatFollowsTheNameOrTheFirstLine) {
  EXPECT_EQ(DetectFormat("x.PGN", "A00 \"name\" 1.e4 *"), InputFormat::Pgn);
  EXPECT_EQ(DetectFormat("x.eco", "[Event \"?\"]"), InputFormat::Catalogue);
  EXPECT_EQ(DetectFormat("lines.txt", "# comment\n\nA00 \"name\" 1.e4 *"), InputFormat::Catalogue);
  EXPECT_EQ(DetectFormat("lines.txt", "\n[Event \"?\"]\n1. e4 *"), InputFormat::Pgn);
  EXPECT_EQ(DetectFormat("lines.txt", "1. e4 e5 *"), InputFormat::Pgn);
  EXPECT_EQ(DetectFormat("-", ""), InputFormat::Pgn);
  EXPECT_EQ(DetectFormat("-", "\xEF\xBB\xBF" "A00 \"name\" *"), InputFormat::Catalogue);
}

// ---------------------------------------------------------------------------
// Building.

TEST_F(BookMakerTest, BookBuiltLinesAreSortedRepeatedAndZeroFilled) {
  const Built built = BuildFromPgn(
      "1. e4 e5 2. Nf3 *\n1. d4 *\n1. e4 c5 *\n1. e4 e5 2. Nf3 *\n1. e4 *\n1. d4 Nf6 *\n1. e4 e5 *\n *\n");
  ASSERT_TRUE(built.Ok) << built.Error;
  const std::vector<std::string> expected = {
      "d2d4", "d2d4 g8f6", "e2e4", "e2e4 c7c5", "e2e4 e7e5", "e2e4 e7e5 g1f3", "e2e4 e7e5 g1f3",
  };
  EXPECT_EQ(BookLines(built.Image), expected);
  ASSERT_EQ(built.Image.size(), static_cast<size_t>(BookLineCount));
  // Records past the lines are zero, and so is every square pair past a line's length.
  const auto* bytes = reinterpret_cast<const uint8_t*>(built.Image.data());
  for (size_t record = 0; record < built.Image.size(); ++record) {
    const size_t used = record < expected.size() ? 1 + 2 * static_cast<size_t>(built.Image[record].Length) : 0;
    for (size_t b = used; b < sizeof(BookLine); ++b)
      ASSERT_EQ(bytes[record * sizeof(BookLine) + b], 0) << "record " << record + 1 << " byte " << b;
  }
  EXPECT_EQ(built.Summary.Read, 7);
  EXPECT_EQ(built.Summary.Kept, 7);
  EXPECT_EQ(built.Summary.Longest, 3);
  EXPECT_EQ(built.Summary.DistinctFirstMoves, 2);
  CheckSummary check;
  std::string fault;
  EXPECT_TRUE(CheckBook(built.Image, check, fault)) << fault;
  EXPECT_EQ(check.RepeatedLines, 1);

  BuildOptions unique;
  unique.Unique = true;
  const Built once = BuildFromPgn("1. e4 e5 *\n1. e4 e5 *\n1. d4 *\n", unique);
  EXPECT_EQ(BookLines(once.Image), (std::vector<std::string>{"d2d4", "e2e4 e7e5"}));
  EXPECT_EQ(once.Summary.Duplicates, 1);
}

TEST_F(BookMakerTest, BookLongGamesKeepTheirFirstFiftyMoves) {
  // Knights out and back, 13 times: 52 moves; then a broken move past the 50th.
  std::string pgn;
  for (int i = 0; i < 13; ++i) pgn += "Nf3 Nf6 Ng1 Ng8 ";
  const Built built = BuildFromPgn(pgn + "Qxx9 *\n");
  ASSERT_TRUE(built.Ok) << built.Error;
  ASSERT_EQ(BookLines(built.Image).size(), 1u);
  EXPECT_EQ(built.Image[0].Length, BookLineMoves);
  EXPECT_EQ(Uci(built.Image[0].Moves[49][0], built.Image[0].Moves[49][1]), "g8f6");
  EXPECT_EQ(built.Summary.Shortened, 1);
  EXPECT_TRUE(built.Reports.empty());
}

// A record holds squares only and the engine promotes to a queen on them, so a
// line ends before a promotion to another piece; the book stays one that
// check accepts.
TEST_F(BookMakerTest, BookLinesEndBeforeAnUnderpromotion) {
  const std::string start = "1. e4 d5 2. exd5 c6 3. dxc6 Qb6 4. cxb7 Nd7 5. ";
  const Built built = BuildFromPgn(start + "bxa8=N e6 6. Nxb6 *\n" + start + "bxa8=Q e6 *\n");
  ASSERT_TRUE(built.Ok) << built.Error;
  const std::string common = "e2e4 d7d5 e4d5 c7c6 d5c6 d8b6 c6b7 b8d7";
  EXPECT_EQ(BookLines(built.Image), (std::vector<std::string>{common, common + " b7a8 e7e6"}));
  EXPECT_TRUE(built.Reports.empty());
  CheckSummary check;
  std::string fault;
  EXPECT_TRUE(CheckBook(built.Image, check, fault)) << fault;
}

TEST_F(BookMakerTest, BookLimitKeepsTheMostFrequentLines) {
  std::string pgn;
  for (int i = 0; i < 3; ++i) pgn += "1. d4 d5 *\n";
  for (int i = 0; i < 2; ++i) pgn += "1. c4 *\n";
  pgn += "1. e4 *\n1. b3 *\n";
  BuildOptions options;
  options.Limit = 4;
  const Built limited = BuildFromPgn(pgn, options);
  ASSERT_TRUE(limited.Ok) << limited.Error;
  EXPECT_EQ(BookLines(limited.Image), (std::vector<std::string>{"c2c4", "d2d4 d7d5", "d2d4 d7d5", "d2d4 d7d5"}));
  EXPECT_EQ(limited.Summary.OverLimit, 3);

  options.Unique = true;  // frequency still counts what was read
  const Built unique = BuildFromPgn(pgn, options);
  EXPECT_EQ(BookLines(unique.Image), (std::vector<std::string>{"b2b3", "c2c4", "d2d4 d7d5", "e2e4"}));
  options.Limit = 3;
  EXPECT_EQ(BookLines(BuildFromPgn(pgn, options).Image),
            (std::vector<std::string>{"c2c4", "d2d4 d7d5", "e2e4"}));  // of the once-read, the first read
}

TEST_F(BookMakerTest, BookMoreLinesThanRecordsNeedALimit) {
  BookBuilder builder([](const std::string&) {});
  SourceLine line;
  line.Moves.push_back(MoveToken{"e4", 1, false});
  line.MoveCount = 1;
  for (int i = 0; i <= BookLineCount; ++i) builder.Add(line, "many");
  std::vector<BookLine> image;
  BuildSummary summary;
  std::string error;
  EXPECT_FALSE(builder.Finish(BuildOptions{}, image, summary, error));
  EXPECT_NE(error.find("--limit"), std::string::npos) << error;
  BuildOptions options;
  options.Limit = BookLineCount;
  ASSERT_TRUE(builder.Finish(options, image, summary, error)) << error;
  EXPECT_EQ(summary.Kept, BookLineCount);
  EXPECT_EQ(summary.OverLimit, 1);
}

// ---------------------------------------------------------------------------
// The engine's probe on a built book.

class BookFrequency : public BookMakerTest {
 protected:
  void SetUp() override {
    BookMakerTest::SetUp();
    TestEngine().UciMode = true;  // the position command is obeyed after "uci"
  }

  // Builds a book of the games, writes it to a scratch file and loads it as
  // the engine's book, with the random generator seeded for the probes.
  static Built LoadBuiltBook(const std::string& pgn, uint64_t seed) {
    ScratchDir dir;
    Built built = BuildFromPgn(pgn);
    EXPECT_TRUE(built.Ok) << built.Error;
    const std::string path = dir.Path() + "/Tarnwick.bok";
    std::string error;
    EXPECT_TRUE(WriteBook(path, built.Image, error)) << error;
    EXPECT_TRUE(LoadBook(TestEngine().Book, path.c_str()));
    TestEngine().Book.BookEnabled = 1;
    SeedRandom(seed);
    return built;
  }

  // How often the probe answers each move after the game, of the given probes.
  static std::map<std::string, double> Shares(const std::string& game, int probes) {
    TestEngine().HandleCommand("position startpos" + (game.empty() ? "" : " moves " + game));
    std::map<std::string, int> counts;
    for (int i = 0; i < probes; ++i) {
      Move move{};
      ++counts[ProbeBook(Root(), TestEngine().Book, move) ? Uci(move.From, move.To) : "none"];
    }
    std::map<std::string, double> shares;
    for (const auto& [move, count] : counts) shares[move] = static_cast<double>(count) / probes;
    return shares;
  }

  // What the "book" command writes.
  static std::vector<std::string> BookCommand() {
    CapturedOutput out;
    TestEngine().HandleCommand("book");
    return out.Lines();
  }
};

TEST_F(BookFrequency, BookProbeDrawsTheBuiltLinesInProportion) {
  const Built built = LoadBuiltBook(
      "1. e4 c5 *\n1. e4 c5 *\n1. e4 c5 *\n1. e4 e5 *\n1. e4 e6 2. d4 *\n1. e4 e6 2. d4 *\n1. e4 *\n"
      "1. d4 d5 *\n1. d4 d5 *\n",
      4242);
  ASSERT_FALSE(HasFailure());

  constexpr int Probes = 6000;
  const std::map<std::string, double> start = Shares("", Probes);
  EXPECT_NEAR(start.at("e2e4"), 7.0 / 9, 0.03);
  EXPECT_NEAR(start.at("d2d4"), 2.0 / 9, 0.03);
  EXPECT_EQ(start.size(), 2u);

  const std::map<std::string, double> afterE4 = Shares("e2e4", Probes);
  EXPECT_NEAR(afterE4.at("c7c5"), 3.0 / 6, 0.03);
  EXPECT_NEAR(afterE4.at("e7e6"), 2.0 / 6, 0.03);
  EXPECT_NEAR(afterE4.at("e7e5"), 1.0 / 6, 0.03);
  EXPECT_EQ(afterE4.size(), 3u);

  EXPECT_EQ(Shares("e2e4 e7e6", 50), (std::map<std::string, double>{{"d2d4", 1.0}}));

  // No line goes on: the probe fails and the book is off until the start position is set up again.
  TestEngine().HandleCommand("position startpos moves e2e4 c7c5");
  Move move{};
  EXPECT_FALSE(ProbeBook(Root(), TestEngine().Book, move));
  EXPECT_EQ(TestEngine().Book.UseBook, 0);

  // The listing weighs the moves as the probe draws them.
  BookBlock block;
  EXPECT_EQ(Listing(BookContinuations(built.Image, SquaresOnly({"e2e4"}), block)), "c7c5:3 e7e6:2 e7e5:1 ");
  EXPECT_EQ(Listing(BookContinuations(built.Image, {}, block)), "e2e4:7 d2d4:2 ");
  EXPECT_TRUE(BookContinuations(built.Image, SquaresOnly({"e2e4", "c7c5"}), block).empty());
}

// Deeper in the book, where lines end with the game or leave it, and out of
// it: the listing names exactly the moves the probe draws, weighted as it
// draws them, and lists nothing where the probe leaves the book.
TEST_F(BookFrequency, BookListingAndProbeAgreeDeepInTheBookAndOutOfIt) {
  const Built built = LoadBuiltBook(
      "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n1. e4 e5 2. Nf3 Nc6 3. Bc4 *\n"
      "1. e4 e5 2. Nf3 Nf6 *\n1. e4 e5 2. Nf3 *\n1. e4 e5 2. f4 *\n1. d4 d5 2. c4 e6 *\n1. d4 Nf6 *\n",
      99);
  ASSERT_FALSE(HasFailure());

  const std::vector<std::vector<std::string>> games = {
      {"e2e4", "e7e5", "g1f3"},
      {"e2e4", "e7e5", "g1f3", "b8c6"},
      {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"},
      {"d2d4", "d7d5", "c2c4"},
      {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"},  // the lines end here
      {"e2e4", "e7e5", "g1f3", "g8f6"},
      {"e2e4", "e7e5", "f2f4"},
      {"e2e4", "c7c5"},                                  // never in the book
      {"g1f3", "e7e5", "e2e4"},                          // a book position by another order
  };
  for (const std::vector<std::string>& game : games) {
    std::string moves;
    for (const std::string& move : game) moves += (moves.empty() ? "" : " ") + move;
    SCOPED_TRACE(moves);
    BookBlock block;
    const std::vector<Continuation> listed = BookContinuations(built.Image, SquaresOnly(game), block);
    if (listed.empty()) {
      EXPECT_EQ(Shares(moves, 2), (std::map<std::string, double>{{"none", 1.0}}));
      continue;
    }
    constexpr int Probes = 1000;
    const std::map<std::string, double> drawn = Shares(moves, Probes);
    int total = 0;
    for (const Continuation& c : listed) total += c.Lines;
    EXPECT_EQ(drawn.size(), listed.size());
    for (const Continuation& c : listed) {
      const auto share = drawn.find(Uci(c.From, c.To));
      ASSERT_NE(share, drawn.end()) << Uci(c.From, c.To) << " is listed but never drawn";
      EXPECT_NEAR(share->second, static_cast<double>(c.Lines) / total, 0.05) << Uci(c.From, c.To);
    }
  }
}

// "book" lists what "tarnwick-book show" lists for the same game (both count
// through CountBookMoves; the tool's listing is the reference here), and
// nothing where the probe would not draw: out of the book, at the end of its
// lines, in a game set up from another FEN, with no book loaded. OwnBook off
// still lists, as the book is there to be looked at.
TEST_F(BookFrequency, BookCommandListsTheToolsContinuations) {
  const Built built = LoadBuiltBook(
      "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *\n1. e4 e5 2. Nf3 Nc6 3. Bc4 *\n"
      "1. e4 e5 2. Nf3 Nf6 *\n1. e4 e5 2. Nf3 *\n1. e4 e5 2. f4 *\n1. d4 d5 2. c4 e6 *\n1. d4 Nf6 *\n",
      7);
  ASSERT_FALSE(HasFailure());

  struct Case {
    std::string Game;  // moves from the start position
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {"", {"e2e4 6", "d2d4 2"}},
      {"e2e4 e7e5", {"g1f3 5", "f2f4 1"}},
      {"e2e4 e7e5 g1f3 b8c6", {"f1b5 2", "f1c4 1"}},
      {"d2d4", {"d7d5 1", "g8f6 1"}},            // a tie: book order
      {"e2e4 e7e5 g1f3 b8c6 f1b5 a7a6", {}},     // the lines end here
      {"e2e4 c7c5", {}},                         // never in the book
      {"g1f3 e7e5 e2e4", {}},                    // a book position by another order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Game);
    TestEngine().HandleCommand("position startpos" + (c.Game.empty() ? "" : " moves " + c.Game));
    EXPECT_EQ(BookCommand(), c.Expected);
    std::vector<std::string> game;
    std::istringstream words(c.Game);
    for (std::string word; words >> word;) game.push_back(word);
    BookBlock block;
    std::vector<std::string> listed;
    for (const Continuation& m : BookContinuations(built.Image, SquaresOnly(game), block))
      listed.push_back(Uci(m.From, m.To) + " " + std::to_string(m.Lines));
    EXPECT_EQ(listed, c.Expected) << "the tool lists otherwise";
  }

  // The position after e2e4 set up from its FEN: book lines begin at the start.
  TestEngine().HandleCommand("position fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_TRUE(BookCommand().empty());

  // OwnBook off: the next search will not play from the book, but the book is
  // still there to be read; after a failed load of another file too.
  TestEngine().HandleCommand("setoption name OwnBook value false");
  TestEngine().HandleCommand("position startpos moves e2e4 e7e5");
  EXPECT_EQ(TestEngine().Book.UseBook, 0);
  EXPECT_EQ(BookCommand(), (std::vector<std::string>{"g1f3 5", "f2f4 1"}));

  // No book: nothing at all.
  TestEngine().Book.BookData = std::make_unique<BookLine[]>(BookLineCount);
  TestEngine().HandleCommand("position startpos");
  EXPECT_TRUE(BookCommand().empty());
}

// Asking "book" changes nothing the next search uses: the position, the game
// record, the book flag, the random generator. The next "go" answers as it
// would have, in the book (a drawn move) and out of it (a searched one), and
// the generator's next number is the same.
TEST_F(BookFrequency, BookCommandLeavesTheNextSearchAsItWas) {
  LoadBuiltBook("1. e4 e5 2. Nf3 Nc6 *\n1. e4 c5 2. Nf3 d6 *\n1. e4 e6 *\n1. d4 d5 *\n1. c4 *\n", 5);
  ASSERT_FALSE(HasFailure());

  struct Answer {
    std::string BestMove;
    uint32_t NextDraw = 0;
    bool operator==(const Answer&) const = default;
  };
  // The answer of "go" after the position, with "book" asked in between or
  // not, from the same seed and a cleared table.
  const auto answer = [](const std::string& position, const std::string& go, bool ask, uint64_t seed) {
    TestEngine().Table.ClearHash();
    SeedRandom(seed);
    TestEngine().HandleCommand(position);
    if (ask) {
      const uint16_t moves = Root().GameMoveCount;
      const PositionKey key = Root().CurrentKey;
      const bool useBook = TestEngine().Book.UseBook;
      BookCommand();
      EXPECT_EQ(Root().GameMoveCount, moves);
      EXPECT_EQ(Root().CurrentKey, key);
      EXPECT_EQ(TestEngine().Book.UseBook, useBook);
    }
    Answer a;
    CapturedOutput out;
    TestEngine().HandleCommand(go);
    TestEngine().Searcher->WaitForSearch();
    for (const std::string& line : out.Lines())
      if (line.starts_with("bestmove")) a.BestMove = line;
    a.NextDraw = Random(1u << 30);
    return a;
  };
  const std::pair<std::string, std::string> cases[] = {
      {"position startpos", "go depth 3"},                      // drawn among three first moves
      {"position startpos moves e2e4", "go depth 3"},           // among three replies
      {"position startpos moves e2e4 c7c5 g1f3", "go depth 3"}, // the one move left
      {"position startpos moves e2e4 e7e6", "go depth 4"},      // the line ends: searched
      {"position startpos moves a2a3", "go depth 4"},           // never in the book: searched
  };
  for (const auto& [position, go] : cases) {
    for (uint64_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(position + ", seed " + std::to_string(seed));
      const Answer without = answer(position, go, false, seed);
      const Answer with = answer(position, go, true, seed);
      EXPECT_FALSE(without.BestMove.empty());
      EXPECT_EQ(with, without) << with.BestMove << " against " << without.BestMove;
    }
  }
}

// The two ways a book file could mislead the engine, which it guards against.
TEST_F(BookFrequency, BookShortFileIsRefusedAndIllegalBookMovesAreNotPlayed) {
  ScratchDir dir;
  const Built built = BuildFromPgn("1. e4 e5 *\n1. d4 *\n");
  ASSERT_TRUE(built.Ok) << built.Error;
  const std::string good = dir.Path() + "/good.bok";
  std::string error;
  ASSERT_TRUE(WriteBook(good, built.Image, error)) << error;
  ASSERT_TRUE(LoadBook(TestEngine().Book, good.c_str()));
  const std::string bytes(reinterpret_cast<const char*>(built.Image.data()), static_cast<size_t>(BookFileSize));
  for (const size_t size : {size_t{0}, size_t{101}, static_cast<size_t>(BookFileSize) - 1}) {
    const std::string shortFile = dir.Write("short.bok", std::string(size, '\x07'));
    EXPECT_FALSE(LoadBook(TestEngine().Book, shortFile.c_str())) << size << " bytes";
    EXPECT_EQ(std::memcmp(TestEngine().Book.BookData.get(), bytes.data(), bytes.size()), 0) << "book changed by a file of " << size;
  }

  // Lines whose next move is not legal in the game: the probe fails and the search runs.
  TestEngine().Book.BookEnabled = 1;
  struct Case {
    std::vector<std::string> Line;  // one line, the only one in the book
    std::string Game;
  };
  const Case cases[] = {
      {{"e2e5"}, ""},                                        // no such pawn move
      {{"e7e5"}, ""},                                        // the other side's move
      {{"e2e4", "e7e5", "e1e3"}, "e2e4 e7e5"},               // a king two squares
      {{"e2e4", "f7f6", "d1h5", "e8f7"}, "e2e4 f7f6 d1h5"},  // into check: generated, yet not legal
      {{"e2e4", "a7a6"}, "e2e4"},                            // a square beyond the board (set below)
  };
  for (const Case& c : cases) {
    TestEngine().Book.BookData = std::make_unique<BookLine[]>(BookLineCount);
    BookLine& line = TestEngine().Book.BookData[0];
    line.Length = static_cast<uint8_t>(c.Line.size());
    for (size_t k = 0; k < c.Line.size(); ++k) {
      line.Moves[k][0] = static_cast<uint8_t>(SquareOf(c.Line[k].substr(0, 2)));
      line.Moves[k][1] = static_cast<uint8_t>(SquareOf(c.Line[k].substr(2, 2)));
    }
    if (&c == &cases[4]) line.Moves[1][1] = 65;
    TestEngine().HandleCommand("position startpos" + (c.Game.empty() ? "" : " moves " + c.Game));
    ASSERT_EQ(TestEngine().Book.UseBook, 1);
    EXPECT_TRUE(BookCommand().empty()) << LineText(line) << ": a move the probe refuses is not listed";
    Move move{};
    EXPECT_FALSE(ProbeBook(Root(), TestEngine().Book, move)) << LineText(line) << " answered " << Uci(move.From, move.To);
    EXPECT_EQ(TestEngine().Book.UseBook, 0) << LineText(line);
  }
  // The same line with a legal move is played.
  TestEngine().Book.BookData[0].Moves[1][1] = static_cast<uint8_t>(SquareOf("a6"));
  TestEngine().HandleCommand("position startpos moves e2e4");
  Move move{};
  ASSERT_TRUE(ProbeBook(Root(), TestEngine().Book, move));
  EXPECT_EQ(Uci(move.From, move.To), "a7a6");
  TestEngine().HandleCommand("position startpos moves e2e4");
  EXPECT_EQ(BookCommand(), std::vector<std::string>{"a7a6 1"});
}

// ---------------------------------------------------------------------------
// Checking.

TEST_F(BookMakerTest, BookCheckFindsTheFirstFault) {
  const Built built = BuildFromPgn(
      "1. d4 d5 *\n1. d4 Nf6 2. c4 *\n1. e4 c5 *\n1. e4 e5 2. Nf3 *\n1. e4 e5 2. Nf3 *\n1. e4 e5 2. Bc4 *\n");
  ASSERT_TRUE(built.Ok) << built.Error;
  ASSERT_EQ(BookLines(built.Image).size(), 6u);

  CheckSummary summary;
  std::string fault;
  ASSERT_TRUE(CheckBook(built.Image, summary, fault)) << fault;
  EXPECT_EQ(summary.Lines, 6);
  EXPECT_EQ(summary.EmptyRecords, BookLineCount - 6);
  EXPECT_EQ(summary.Longest, 3);
  EXPECT_EQ(summary.DistinctFirstMoves, 2);

  struct Corruption {
    const char* Name;
    std::function<void(std::vector<BookLine>&)> Apply;
    const char* Fault;  // "" when the book stays sound
  };
  const Corruption corruptions[] = {
      {"length past 50", [](auto& b) { b[2].Length = 51; }, "record 3: length 51, more than 50 moves"},
      {"line behind the filling", [](auto& b) { b[9] = b[0]; }, "record 10: a line stands after the empty record 7; empty records belong at the end"},
      {"d4 block split", [](auto& b) { std::swap(b[1], b[2]); },
       "record 3: the lines beginning d2d4 do not stand together: their block ended at record 1 and goes on here"},
      {"e4 e5 block split", [](auto& b) { std::swap(b[2], b[3]); },
       "record 5: the lines beginning e2e4 e7e5 do not stand together: their block ended at record 3 and goes "
       "on here"},
      {"illegal first move", [](auto& b) { b[0].Moves[0][1] = static_cast<uint8_t>(SquareOf("d5")); },
       "record 1: move 1 (1.d2d5) is not a legal move in the start position"},
      {"illegal reply", [](auto& b) { b[2].Moves[1][0] = static_cast<uint8_t>(SquareOf("c8")); },
       "record 3: move 2 (1...c8c5) is not a legal move after e2e4"},
      {"no square", [](auto& b) { b[5].Moves[2][1] = 0; },
       "record 6: move 3 (2.g1?\?) is not a legal move after e2e4 e7e5"},
      {"blocks in another order", [](auto& b) { std::rotate(b.begin(), b.begin() + 2, b.begin() + 6); }, ""},
      {"a prefix line inside its block", [](auto& b) { b[4].Length = 2; }, ""},
  };
  for (const Corruption& c : corruptions) {
    std::vector<BookLine> image = built.Image;
    c.Apply(image);
    const bool sound = CheckBook(image, summary, fault);
    EXPECT_EQ(sound ? "" : fault, c.Fault) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// The command.

struct ToolRun {
  int Status = -1;  // exit status; 128 + signal when a signal ended it
  std::string Out, Err;
  long PeakKb = 0;  // the most memory the run held (resident set)
};

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs tarnwick-book with args in dir, standard input from stdinFile (or nothing).
ToolRun RunTool(const ScratchDir& dir, const std::vector<std::string>& args, const std::string& stdinFile = "") {
  ToolRun run;
  const std::string out = dir.Path() + "/.out", err = dir.Path() + "/.err";
  const std::string in = stdinFile.empty() ? "/dev/null" : stdinFile;
  std::vector<std::string> argStrings{TARNWICK_BOOK_TOOL};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int inFd = open(in.c_str(), O_RDONLY);
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (inFd < 0 || outFd < 0 || errFd < 0 || dup2(inFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 ||
        chdir(dir.Path().c_str()) != 0)
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.PeakKb = usage.ru_maxrss;
  }
  run.Out = ReadWhole(out);
  run.Err = ReadWhole(err);
  return run;
}

// Bytes no reader understands: NULs, broken UTF-8, a huge token, unclosed
// comments, tags and names, a cut-off end.
std::string Garbage() {
  std::mt19937 random(99);
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(random() % 256);
  bytes += std::string(1 << 20, 'N');
  bytes += "\n[Event \"open\n1. e4 {never closed (\n\xc3\x28\xa0\xa1 ( ( 1. e4 e5 \"A00 \"x";
  return bytes;
}

TEST(BookToolCli, BookToolAnswersEveryInputWithoutCrashing) {
  ScratchDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string games = dir.Write("games.pgn", "[Event \"x\"]\n1. e4 e5 2. Nf3 *\n1. d4 Ke5 *\n1. c4 *\n");
  dir.Write("garbage.bin", Garbage());
  dir.Write("garbage.eco", Garbage());
  dir.Write("garbage.pgn", Garbage());
  dir.Write("empty.pgn", "");
  dir.Write("nul.pgn", std::string("1. e4 e5 \0 2. Nf3 *\n", 20));
  mkdir((dir.Path() + "/folder").c_str(), 0755);

  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Out;  // expected in standard output
    const char* Err;  // expected in standard error
  };
  const Case cases[] = {
      {{}, 2, "", "no command given"},
      {{"--help"}, 0, "tarnwick-book build", ""},
      {{"build", "--help"}, 0, "--limit N", ""},
      {{"check", "--help"}, 0, "every move is legal", ""},
      {{"show", "--help"}, 0, "UCI notation", ""},
      {{"shuffle"}, 2, "", "unknown command 'shuffle'"},
      {{"build", "out.bok"}, 2, "", "at least one input"},
      {{"build", "--fast", "out.bok", "games.pgn"}, 2, "", "unknown option '--fast'"},
      {{"build", "--limit", "0", "out.bok", "games.pgn"}, 2, "", "--limit takes a number from 1 to 27032"},
      {{"build", "--limit", "99999999999999999999", "out.bok", "games.pgn"}, 2, "", "--limit takes"},
      {{"build", "out.bok", "games.pgn", "--limit"}, 2, "", "--limit needs a number"},
      {{"build", "out.bok", "missing.pgn"}, 1, "", "cannot open missing.pgn"},
      {{"build", "out.bok", "folder"}, 1, "", "cannot read folder"},
      {{"build", "out.bok", "empty.pgn"}, 1, "", "no line to write"},
      {{"build", "out.bok", "garbage.bin", "garbage.eco", "garbage.pgn"}, 1, "", "no line to write"},
      {{"build", "out.bok", "nul.pgn"}, 1, "", "nul.pgn:1: 2.\\x00 is not a move"},
      {{"build", "folder", "games.pgn"}, 1, "", "cannot write folder"},
      {{"build", "out.bok", "games.pgn", "garbage.bin"}, 0, "kept:                 2", "games.pgn:3: 1...Ke5"},
      {{"check", "out.bok"}, 0, "lines:                2", ""},
      {{"show", "out.bok", "e2e4"}, 0, "e7e5      1  100.0%", ""},
      // Records are numbered from 1: c4 is the first, e4 e5 Nf3 the second.
      {{"show", "out.bok"}, 0, "in the start position: 2 lines go on (records 1 to 27032)\n", ""},
      {{"show", "out.bok", "e2e4"}, 0, "after e2e4: 1 lines go on (records 2 to 2)\n", ""},
      {{"show", "out.bok", "e4", "e5", "Nf3"}, 0, "no book line goes on after e2e4 e7e5 g1f3", ""},
      {{"show", "out.bok", "e2e5"}, 1, "", "'e2e5' is not a legal move in the start position"},
      {{"show", "out.bok", "e2e4", "\xff\x00"}, 1, "", "is not a legal move after e2e4"},
      {{"check", "garbage.bin"}, 1, "", "shorter than a book"},
      {{"show", "garbage.bin"}, 1, "", "shorter than a book"},
      {{"check", "folder"}, 1, "", "cannot read folder"},
      {{"check"}, 2, "", "check takes one book file"},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& arg : c.Args) command += " " + arg;
    const ToolRun run = RunTool(dir, c.Args);
    EXPECT_EQ(run.Status, c.Status) << command << "\n" << run.Err;
    EXPECT_NE(run.Out.find(c.Out), std::string::npos) << command << " printed:\n" << run.Out;
    EXPECT_NE(run.Err.find(c.Err), std::string::npos) << command << " reported:\n" << run.Err;
  }

  // Standard input, and a checked book that is then damaged.
  const ToolRun piped = RunTool(dir, {"build", "piped.bok", "-"}, games);
  EXPECT_EQ(piped.Status, 0) << piped.Err;
  EXPECT_EQ(ReadWhole(dir.Path() + "/piped.bok"), ReadWhole(dir.Path() + "/out.bok"));
  std::string book = ReadWhole(dir.Path() + "/out.bok");
  book[101 + 1] = 40;  // the second line's first move, e2e4, now starts on h5
  dir.Write("bad.bok", book);
  const ToolRun bad = RunTool(dir, {"check", "bad.bok"});
  EXPECT_EQ(bad.Status, 1);
  EXPECT_NE(bad.Err.find("record 2: move 1 (1.h5e4) is not a legal move in the start position"), std::string::npos)
      << bad.Err;
  dir.Write("long.bok", ReadWhole(dir.Path() + "/out.bok") + "x");
  EXPECT_EQ(RunTool(dir, {"check", "long.bok"}).Status, 1);
}

// ---------------------------------------------------------------------------
// Big databases: lines counted once each, cut to their first moves, memory that
// follows the distinct lines and not the games.

class BookBigInput : public BookMakerTest {};

// Lines of 0 and of 2 to 50 moves, enough to fill more than one block of packed
// lines and to grow the table of slots many times; counts that differ by line.
TEST_F(BookBigInput, BookLineCounterHoldsEveryDistinctLineOnce) {
  constexpr int Lines = 30000;
  const auto lineOf = [](int n) {  // n in its first three squares; line 0 is empty
    ResolvedLine line;
    if (n == 0) return line;
    line.Length = static_cast<uint8_t>(2 + n % (BookLineMoves - 1));
    for (int k = 0; k < line.Length; ++k) {
      line.Squares[k][0] = static_cast<uint8_t>(1 + (k == 0 ? n % 64 : k == 1 ? n / 4096 : k) % 64);
      line.Squares[k][1] = static_cast<uint8_t>(1 + (k == 0 ? n / 64 : n + k) % 64);
    }
    return line;
  };
  LineCounter counter;
  for (int pass = 0; pass < 3; ++pass)
    for (int n = 0; n < Lines; ++n)
      if (pass == 0 || n % (pass + 1) == 0) counter.Add(lineOf(n));
  ASSERT_EQ(counter.Size(), static_cast<size_t>(Lines));
  for (int n = 0; n < Lines; ++n) {
    const ResolvedLine line = lineOf(n);
    const std::string squares(reinterpret_cast<const char*>(line.Squares), size_t{line.Length} * 2);
    ASSERT_EQ(counter.Squares(static_cast<size_t>(n)), squares) << "line " << n;
    ASSERT_EQ(counter.Count(static_cast<size_t>(n)), 1u + (n % 2 == 0) + (n % 3 == 0)) << "line " << n;
  }
}

// Equally frequent lines are kept in the order they were first read, not last
// read and not book order.
TEST_F(BookBigInput, BookLimitTiesGoToTheLineReadFirst) {
  const Built built = BuildFromPgn("1. c4 *\n1. b3 *\n1. b3 *\n1. c4 *\n1. e4 *\n1. e4 *\n1. d4 *\n1. d4 *\n1. d4 *\n",
                                   BuildOptions{false, 5});
  ASSERT_TRUE(built.Ok) << built.Error;
  EXPECT_EQ(BookLines(built.Image), (std::vector<std::string>{"c2c4", "c2c4", "d2d4", "d2d4", "d2d4"}));
}

TEST_F(BookBigInput, BookPliesKeepsTheFirstMovesOfEveryLine) {
  ScratchDir dir;
  dir.Write("games.pgn", "1. e4 e5 2. Nf3 Nc6 *\n1. e4 e5 2. Bc4 *\n1. e4 c5 *\n1. d4 *\n1. e4 e5 2. Ke3 *\n");
  const auto bookLines = [&](const std::string& name) {
    std::vector<BookLine> image;
    std::string error;
    return ReadBook(dir.Path() + "/" + name, true, image, error) ? BookLines(image) : std::vector<std::string>{error};
  };
  const std::string e4e5 = "e2e4 e7e5";
  struct Case {
    std::vector<std::string> Options;
    int Status;
    std::vector<std::string> Lines;  // of the book written
    const char* Out;  // expected in standard output
    const char* Err;  // expected in standard error
  };
  const Case cases[] = {
      {{"--plies", "1"}, 0, {"d2d4", "e2e4", "e2e4", "e2e4", "e2e4"}, "cut to 1 move:        4\n", ""},
      // The king's move past the second is not read: its line counts as 1. e4 e5.
      {{"--plies=2"}, 0, {"d2d4", "e2e4 c7c5", e4e5, e4e5, e4e5}, "cut to 2 moves:       3\n", ""},
      {{"--plies", "3"}, 0, {"d2d4", "e2e4 c7c5", e4e5 + " f1c4", e4e5 + " g1f3"}, "cut to 3 moves:       1\n",
       "games.pgn:5: 2.Ke3 is not a legal move"},
      {{"--plies", "2", "--limit", "1"}, 0, {e4e5}, "over the limit:       4", ""},
      {{"--plies", "2", "--unique"}, 0, {"d2d4", "e2e4 c7c5", e4e5}, "repeats dropped:      2", ""},
      {{"--plies", "0"}, 2, {}, "", "--plies takes a number from 1 to 50, not '0'"},
      {{"--plies", "-1"}, 2, {}, "", "--plies takes a number from 1 to 50, not '-1'"},
      {{"--plies", "abc"}, 2, {}, "", "--plies takes a number from 1 to 50, not 'abc'"},
      {{"--plies", "51"}, 2, {}, "", "--plies takes a number from 1 to 50, not '51'"},
      {{"--plies="}, 2, {}, "", "--plies takes a number from 1 to 50, not ''"},
      {{"--plies"}, 2, {}, "", "--plies needs a number"},
  };
  for (const Case& c : cases) {
    std::string command;
    for (const std::string& arg : c.Options) command += " " + arg;
    std::vector<std::string> args{"build"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    if (c.Options.back() != "--plies") args.insert(args.end(), {"out.bok", "games.pgn"});
    std::remove((dir.Path() + "/out.bok").c_str());
    const ToolRun run = RunTool(dir, args);
    EXPECT_EQ(run.Status, c.Status) << command << "\n" << run.Err;
    EXPECT_NE(run.Out.find(c.Out), std::string::npos) << command << " printed:\n" << run.Out;
    EXPECT_NE(run.Err.find(c.Err), std::string::npos) << command << " reported:\n" << run.Err;
    if (c.Status == 0) {
      EXPECT_EQ(bookLines("out.bok"), c.Lines) << command;
    } else {
      EXPECT_NE(access((dir.Path() + "/out.bok").c_str(), F_OK), 0) << command << " wrote a book";
    }
  }

  // Longer than every line: the book of a build without the option.
  ASSERT_EQ(RunTool(dir, {"build", "full.bok", "games.pgn"}).Status, 0);
  ASSERT_EQ(RunTool(dir, {"build", "--plies", "50", "cut.bok", "games.pgn"}).Status, 0);
  EXPECT_EQ(ReadWhole(dir.Path() + "/cut.bok"), ReadWhole(dir.Path() + "/full.bok"));
}

// Ten times the games of the same forty lines: the peak memory of the run
// stays where it was. Standard error is a file here, so the progress shown on
// a terminal stays off and nothing but the summary is written.
TEST_F(BookBigInput, BookMemoryFollowsTheDistinctLinesNotTheGames) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory and quarantine hide what the tool holds";
#endif
  ScratchDir dir;
  const char* const firstMoves[] = {"a3", "a4", "b3", "b4", "c3", "c4", "d3", "d4", "e3", "e4",
                                    "f3", "f4", "g3", "g4", "h3", "h4", "Na3", "Nc3", "Nf3", "Nh3"};
  const auto games = [&](int count) {
    std::string pgn;
    for (int i = 0; i < count; ++i) pgn += "1. "s + firstMoves[i % 20] + (i / 20 % 2 ? " a6 *\n" : " h6 *\n");
    return pgn;
  };
  dir.Write("small.pgn", games(20000));
  dir.Write("large.pgn", games(200000));
  const ToolRun small = RunTool(dir, {"build", "--limit", "27032", "small.bok", "small.pgn"});
  const ToolRun large = RunTool(dir, {"build", "--limit", "27032", "large.bok", "large.pgn"});
  ASSERT_EQ(small.Status, 0) << small.Err;
  ASSERT_EQ(large.Status, 0) << large.Err;
  EXPECT_NE(large.Out.find("lines read:           200000\n"), std::string::npos) << large.Out;
  EXPECT_EQ(large.Err, "");
  EXPECT_EQ(large.Out.rfind("lines read:", 0), 0u) << large.Out;
  EXPECT_LE(large.PeakKb, small.PeakKb * 3 / 2 + 4096)
      << "20,000 games: " << small.PeakKb << " kB, 200,000 games: " << large.PeakKb << " kB";
}

// ---------------------------------------------------------------------------
// The default book, built from the catalogue as the set-up command builds it.

TEST(BookDefault, EngineAnswersFromTheCatalogueBook) {
  if (access(DebianCatalogue, R_OK) != 0) GTEST_SKIP() << DebianCatalogue << " is not installed (package scid-data)";
  ScratchDir dir;
  const ToolRun build = RunTool(dir, {"build", "Tarnwick.bok", DebianCatalogue});
  ASSERT_EQ(build.Status, 0) << build.Err;
  EXPECT_EQ(RunTool(dir, {"check", "Tarnwick.bok"}).Status, 0);

  ResetEngine();
  std::vector<BookLine> image;
  std::string error;
  ASSERT_TRUE(ReadBook(dir.Path() + "/Tarnwick.bok", true, image, error)) << error;
  const auto bookMoves = [&](const std::vector<std::string>& game) {
    BookBlock block;
    std::vector<std::string> moves;
    for (const Continuation& c : BookContinuations(image, SquaresOnly(game), block))
      moves.push_back(Uci(c.From, c.To));
    return moves;
  };
  const std::vector<std::string> firstMoves = bookMoves({});
  const std::vector<std::string> replies = bookMoves({"e2e4"});
  ASSERT_FALSE(replies.empty());

  EngineProcess engine(dir.Path());
  ASSERT_TRUE(engine.Started());
  ASSERT_TRUE(engine.Send("uci"));
  ASSERT_TRUE(engine.WaitForLine("uciok"));
  const auto bookAnswer = [&](const std::string& position) {
    EXPECT_TRUE(engine.Send(position));
    EXPECT_TRUE(engine.Send("go wtime 60000 btime 60000"));
    std::vector<std::string> before;
    const std::optional<std::string> best = engine.WaitForLine("bestmove", EngineProcess::DefaultTimeout, &before);
    // One line says where the move came from, one gives its static score; a
    // report of a deeper search would be a search.
    EXPECT_EQ(before.size(), 2u);
    if (before.size() == 2) {
      EXPECT_TRUE(before[0].starts_with("info string book move ")) << before[0];
      EXPECT_TRUE(before[1].starts_with("info depth 0 ")) << before[1];
    }
    return best ? best->substr(std::string("bestmove ").size()) : std::string("(none)");
  };
  const std::string opening = bookAnswer("position startpos");
  EXPECT_NE(std::find(firstMoves.begin(), firstMoves.end(), opening), firstMoves.end()) << opening;
  const std::string reply = bookAnswer("position startpos moves e2e4");
  EXPECT_NE(std::find(replies.begin(), replies.end(), reply), replies.end()) << reply;
  engine.Send("quit");
  EXPECT_EQ(engine.WaitExit().value_or(-1), 0);
}

}  // namespace
