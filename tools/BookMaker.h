// BookMaker: what tarnwick-book is made of. It reads opening lines from PGN
// files and opening catalogues, resolves their moves in algebraic notation
// against the engine's own legal moves, lays them out as a book file the probe
// can use, and checks and lists such files.
//
// Moves are resolved and played on positions the caller gives (or, for whole
// lines and books, on positions of the library's own, set up from StartFEN).
// The keys and the direction tables are constants: nothing needs setting up
// first.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Book.h"
#include "Vars/Vars.h"
#include "Vars/Position.h"

namespace BookMaker {

// ---------------------------------------------------------------------------
// Moves of a position (pos.Side to move; its legal moves are the engine's
// ListLegalMoves).

enum class SanStatus : uint8_t {
  Ok,
  NotAMove,   // the text is not a move in algebraic notation
  Illegal,    // no legal move fits it
  Ambiguous,  // more than one legal move fits it
};

const char* DescribeSan(SanStatus status);

// Resolves a move in standard algebraic notation (Nf3, exd6, Rae1, Qh4e1,
// e8=Q, e8Q, O-O, 0-0-0, with or without check marks and annotations like !?)
// to the one legal move of the side to move in pos that it names. The moves
// are tried on pos and taken back: it is left as it was.
SanStatus ResolveSan(Position& pos, std::string_view text, Move& move);

// Resolves a move in UCI notation (e2e4, e7e8q) to a legal move of the side to
// move in pos; without a promotion letter a promotion is taken as the queen's.
// Like ResolveSan, it tries moves on pos and leaves it as it was.
bool ResolveUci(Position& pos, std::string_view text, Move& move);

// Plays a legal move on pos and hands the move to the other side.
void PlayMove(Position& pos, const Move& move);

// Square name (a1..h8), "??" for a byte that is no square.
std::string SquareText(int square);

// ---------------------------------------------------------------------------
// Reading opening lines.

struct MoveToken {
  std::string Text;         // the move as written, move number taken off
  uint32_t LineNumber = 0;  // line of the file it stands on
  bool TooLong = false;     // the text was cut: it is no move
};

// One game's main line or one catalogue entry.
struct SourceLine {
  uint32_t LineNumber = 0;       // where the game or the entry starts
  std::vector<MoveToken> Moves;  // its first moves, at most BookLineMoves of them
  uint32_t MoveCount = 0;        // all its moves, those beyond the first 50 too
  std::string Problem;           // why the whole line is unusable; empty when it is not
};

enum class InputFormat : uint8_t { Pgn, Catalogue };

using LineHandler = std::function<void(const SourceLine&)>;

// A byte stream with line counting, read in blocks from a file or from memory.
class ByteSource {
 public:
  explicit ByteSource(std::FILE* file);
  explicit ByteSource(std::string_view text);

  int Get();   // the next byte 0..255, -1 at the end
  int Peek();  // the next byte without taking it
  uint32_t Line() const { return line_; }     // line of the next byte
  bool AtLineStart() const { return atLineStart_; }
  bool Failed() const { return failed_; }     // a read error ended the stream
  int Error() const { return error_; }        // its errno
  // The bytes read ahead and not yet taken (right after opening: the start of the
  // file, a byte-order mark passed over).
  std::string_view Buffered() const { return std::string_view(buffer_).substr(position_); }

 private:
  bool Fill();

  std::FILE* file_ = nullptr;
  std::string buffer_;
  size_t position_ = 0;
  uint32_t line_ = 1;
  bool atLineStart_ = true;
  bool failed_ = false;
  int error_ = 0;
};

// Which reader a file wants: ".pgn" and ".eco" names decide, otherwise the first
// significant line does (an entry code followed by a quoted name is a catalogue).
InputFormat DetectFormat(std::string_view fileName, std::string_view head);

// Hands every game's main line to take.
void ReadPgn(ByteSource& source, const LineHandler& take);
// Hands every catalogue entry to take.
void ReadCatalogue(ByteSource& source, const LineHandler& take);
// Reads a file ("-": standard input) with the reader its format wants; false and
// error when it cannot be opened or read.
bool ReadLinesFromFile(const std::string& path, const LineHandler& take, std::string& error);

// ---------------------------------------------------------------------------
// Building books.

// Why a line was not kept.
enum class Rejection : uint8_t { NotAMove, Illegal, Ambiguous, Other, Count };

// A line's moves resolved from the start position; the squares of each move.
struct ResolvedLine {
  uint8_t Length = 0;
  uint8_t Squares[BookLineMoves][2] = {};
};

struct LineFault {
  Rejection Reason = Rejection::Other;
  uint32_t LineNumber = 0;  // where the fault stands in its file
  std::string Text;         // which move and what is wrong with it
};

// Resolves the first plies moves of a source line (a move being one side's, as
// in a record) from the start position, cut before a promotion to anything but a
// queen, which a record cannot tell; the moves after them are not looked at.
// False with the fault when a move does not resolve or the whole line is unusable.
bool ResolveLine(const SourceLine& line, ResolvedLine& resolved, LineFault& fault, int plies = BookLineMoves);

struct BuildOptions {
  bool Unique = false;  // drop repeated lines
  long Limit = 0;       // keep at most this many lines, the most frequent first; 0: no limit
};

// Lines counted by their moves: each distinct line is held once, packed, with
// how often it was read, so that memory follows the distinct lines and not the
// games they come from (about 40 bytes and 2 per move for each).
class LineCounter {
 public:
  LineCounter();
  // Counts one more reading of line.
  void Add(const ResolvedLine& line);
  // Distinct lines, numbered from 0 in the order they were first read.
  size_t Size() const { return entries_.size(); }
  uint64_t Count(size_t index) const { return entries_[index].Count; }
  // The squares of a line, From and To by move: its moves are Squares(i).size() / 2,
  // and lines sort like these texts.
  std::string_view Squares(size_t index) const;

 private:
  static constexpr int ChunkShift = 20;
  static constexpr size_t ChunkBytes = size_t{1} << ChunkShift;
  struct Entry {
    uint64_t Where;  // chunk << ChunkShift | offset of its length byte
    uint64_t Count;
  };
  const uint8_t* At(uint64_t where) const { return chunks_[where >> ChunkShift].get() + (where & (ChunkBytes - 1)); }
  void Grow();

  std::vector<std::unique_ptr<uint8_t[]>> chunks_;  // the lines: a length byte, then the squares
  size_t chunkUsed_ = ChunkBytes;
  std::vector<Entry> entries_;
  std::vector<uint64_t> slots_;  // open addressing: hash << 32 | entry + 1, 0 when free
};

struct BuildSummary {
  long Read = 0;        // games and entries
  long Kept = 0;        // lines written
  long Rejected = 0;    // lines with a move that did not resolve
  long ByReason[static_cast<int>(Rejection::Count)] = {};
  long Empty = 0;       // lines without moves
  long Shortened = 0;   // lines cut to the book's 50 moves
  long Duplicates = 0;  // repeated lines dropped by --unique
  long OverLimit = 0;   // lines dropped by --limit
  int Longest = 0;      // moves of the longest line kept
  int DistinctFirstMoves = 0;
};

class BookBuilder {
 public:
  // Diagnostics (one line each, without line feed) go to report. Every line
  // keeps its first plies moves (1 to BookLineMoves).
  explicit BookBuilder(std::function<void(const std::string&)> report, int plies = BookLineMoves);

  // Resolves one line read from file and keeps it, or reports why not.
  void Add(const SourceLine& line, std::string_view fileName);
  // Reads a whole input file into the builder, a block at a time; afterLine, when
  // given, runs after each line.
  bool AddFile(const std::string& path, std::string& error, const std::function<void()>& afterLine = {});

  // Sorts the kept lines, applies the options and lays them out as a full book
  // image of BookLineCount records. False with error when they do not fit.
  bool Finish(const BuildOptions& options, std::vector<BookLine>& image, BuildSummary& summary,
              std::string& error) const;

  // So far: lines and games read (Read), lines kept before the options apply, and
  // distinct lines among them.
  const BuildSummary& Counts() const { return counts_; }
  long Stored() const { return stored_; }
  size_t Distinct() const { return lines_.Size(); }

 private:
  std::function<void(const std::string&)> report_;
  int plies_;
  LineCounter lines_;
  long stored_ = 0;
  BuildSummary counts_;
};

// Writes a book image to path through a temporary file in the same directory.
bool WriteBook(const std::string& path, const std::vector<BookLine>& image, std::string& error);

// ---------------------------------------------------------------------------
// Checking and listing books.

// Reads a book file: exactly a full book when exact, else at least one (only
// its first BookFileSize bytes are taken, as the engine does).
bool ReadBook(const std::string& path, bool exact, std::vector<BookLine>& image, std::string& error);

struct CheckSummary {
  int Lines = 0;         // records with moves
  int EmptyRecords = 0;  // the filling behind them
  int Longest = 0;
  int DistinctFirstMoves = 0;
  int RepeatedLines = 0;  // lines equal to the line before them
};

// Checks a book image of BookLineCount records (index 0 is the first record):
// record lengths, empty records only at the end, every beginning in one block,
// every move legal. False with the first fault.
bool CheckBook(const std::vector<BookLine>& image, CheckSummary& summary, std::string& fault);

// A next move of the block with the lines that go on with it: the engine's own count.
using Continuation = BookMoveCount;

// What the probe draws from after the game (moves as From, To): the block of
// records the probe's own FindBookBlock finds and the next moves of its lines
// that go on beyond the game, counted, most frequent first.
std::vector<Continuation> BookContinuations(const std::vector<BookLine>& image, const std::vector<Move>& game,
                                            BookBlock& block);

// Printable form of outside text for a diagnostic: other bytes as \xHH, long
// text cut.
std::string Printable(std::string_view text, size_t limit = 40);

}  // namespace BookMaker
