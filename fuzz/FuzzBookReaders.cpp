// Fuzz target: the book tool's readers and move resolvers. The first byte picks
// what reads the rest:
//
//   bits 0-1   0: the PGN reader, 1: the catalogue reader, 2: the reader
//              DetectFormat picks for an unnamed input, 3: lines of moves
//              resolved one by one (SAN, else UCI), each from the start
//              position or from the last line "FEN <fen>"
//   bit 2      the built book keeps one copy of each line (--unique)
//   bit 3      the built book keeps at most three lines (--limit 3)
//   bit 4      the book is built and checked as the tool's "check" command
//              would (laying out and checking the full book costs most of
//              the time of an input, so not every input pays for it)
//
// Every line read is checked and resolved and goes to the book builder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "BookMaker.h"
#include "Main.h"
#include "Moves/Moves.h"

using namespace BookMaker;

namespace {

constexpr long LimitedLines = 3;

// Stops the run with a message on standard error.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz_book_readers: %s\n", what);
  std::abort();
}

// Whether two moves are the same in every field.
bool SameMove(const Move& a, const Move& b) { return std::memcmp(&a, &b, sizeof(Move)) == 0; }

// Whether move is one of the legal moves of the side to move in pos.
bool IsLegal(Position& pos, const Move& move) {
  MoveList legal;
  ListLegalMoves(pos, pos.Side, legal);
  for (int i = 0; i < legal.Count; ++i)
    if (SameMove(legal.Moves[i], move)) return true;
  return false;
}

// What a reader hands over: its first moves, all of them counted, none
// starting before its line does.
void CheckSourceLine(const SourceLine& line) {
  Require(line.Moves.size() == std::min<size_t>(line.MoveCount, BookLineMoves),
          "a line keeps other than its first moves");
  for (const MoveToken& token : line.Moves)
    Require(token.LineNumber >= line.LineNumber, "a move stands before the start of its line");
}

// A resolved line replays from the start position, every move legal.
void CheckResolved(const SourceLine& line) {
  ResolvedLine resolved;
  LineFault fault;
  if (!ResolveLine(line, resolved, fault)) return;
  Require(resolved.Length == line.Moves.size(), "a resolved line lost moves");
  Position pos{};
  SetFEN(pos, StartFEN);
  for (int k = 0; k < resolved.Length; ++k) {
    Move move;
    Require(FindLegalMove(pos, pos.Side, resolved.Squares[k][0], resolved.Squares[k][1], 0, move),
            "a resolved line holds an illegal move");
    PlayMove(pos, move);
  }
}

// Lines of moves: each resolved from the base position, SAN first, then UCI.
void ResolveMoveLines(std::string_view text) {
  std::string base = StartFEN;
  Position pos{};
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.substr(0, 4) == "FEN ") {
      if (SetFEN(pos, std::string(line.substr(4)))) base = std::string(line.substr(4));
      continue;
    }
    SetFEN(pos, base);
    while (!line.empty()) {
      const size_t space = line.find(' ');
      const std::string_view token = line.substr(0, space);
      line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
      Move move;
      if (ResolveSan(pos, token, move) != SanStatus::Ok && !ResolveUci(pos, token, move)) continue;
      Require(IsLegal(pos, move), "a resolved move is not legal");
      PlayMove(pos, move);
    }
  }
}

}  // namespace

// One input: read, resolve, build, check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((choice & 3) == 3) {
    ResolveMoveLines(text);
    return 0;
  }

  long reported = 0;
  BookBuilder builder([&reported](const std::string&) { ++reported; });
  long taken = 0;
  const LineHandler take = [&](const SourceLine& line) {
    ++taken;
    CheckSourceLine(line);
    CheckResolved(line);
    builder.Add(line, "fuzz");
  };
  ByteSource source(text);
  InputFormat format = (choice & 3) == 0 ? InputFormat::Pgn : InputFormat::Catalogue;
  if ((choice & 3) == 2) format = DetectFormat("", source.Buffered());
  if (format == InputFormat::Pgn)
    ReadPgn(source, take);
  else
    ReadCatalogue(source, take);

  if ((choice & 16) == 0) return 0;
  BuildOptions options;
  options.Unique = (choice & 4) != 0;
  options.Limit = (choice & 8) != 0 ? LimitedLines : 0;
  std::vector<BookLine> image;
  BuildSummary summary;
  std::string error;
  const bool built = builder.Finish(options, image, summary, error);
  Require(summary.Read == taken && summary.Rejected == reported, "the summary miscounts the lines read");
  long byReason = 0;
  for (long count : summary.ByReason) byReason += count;
  Require(byReason == summary.Rejected, "the rejections by reason do not add up");
  if (!built) return 0;
  Require(summary.Read == summary.Kept + summary.Rejected + summary.Empty + summary.Duplicates + summary.OverLimit,
          "the summary's counts do not add up");
  CheckSummary checked;
  std::string fault;
  if (!CheckBook(image, checked, fault)) {
    std::fprintf(stderr, "fuzz_book_readers: a built book fails its check: %s\n", fault.c_str());
    std::abort();
  }
  Require(checked.Lines == summary.Kept, "the check counts other lines than were kept");
  return 0;
}
