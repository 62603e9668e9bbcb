// BookMaker: book files. Building counts the resolved lines, each distinct one
// held once, and lays them out sorted by their squares, so that every block of
// lines sharing a beginning stands together as the probe expects; checking
// verifies that and every move; listing weighs the continuations the way the
// probe draws them.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "Book.h"
#include "BookMaker.h"
#include "Main.h"
#include "Moves/Moves.h"

namespace BookMaker {

namespace {

// FNV-1a: lines are short, and their squares spread well enough.
uint64_t HashBytes(const uint8_t* bytes, size_t size) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

// "3." or "3..." before the k-th move (from 0) of a line.
std::string MoveNumber(size_t k) { return std::to_string(k / 2 + 1) + (k % 2 == 0 ? "." : "..."); }

std::string Squares(int from, int to) { return SquareText(from) + SquareText(to); }

std::string LineText(const BookLine& line, int moves) {
  std::string text;
  for (int k = 0; k < moves; ++k) {
    if (k > 0) text += ' ';
    text += Squares(line.Moves[k][0], line.Moves[k][1]);
  }
  return text;
}

// The generated move with these squares that leaves the mover's king safe.
bool FindLegal(Position& pos, int from, int to, Move& move) { return FindLegalMove(pos, pos.Side, from, to, 0, move); }

}  // namespace

// ---------------------------------------------------------------------------
// Building.

bool ResolveLine(const SourceLine& line, ResolvedLine& resolved, LineFault& fault, int plies) {
  resolved = ResolvedLine{};
  if (!line.Problem.empty()) {
    fault = LineFault{Rejection::Other, line.LineNumber, line.Problem};
    return false;
  }
  Position pos{};
  SetFEN(pos, StartFEN);
  const size_t moves = std::min(line.Moves.size(), static_cast<size_t>(std::clamp(plies, 0, BookLineMoves)));
  for (size_t k = 0; k < moves; ++k) {
    const MoveToken& token = line.Moves[k];
    Move move{};
    const SanStatus status = token.TooLong ? SanStatus::NotAMove : ResolveSan(pos, token.Text, move);
    if (status != SanStatus::Ok) {
      static constexpr Rejection Reasons[] = {Rejection::Other, Rejection::NotAMove, Rejection::Illegal,
                                              Rejection::Ambiguous};
      fault.Reason = Reasons[static_cast<int>(status)];
      fault.LineNumber = token.LineNumber;
      fault.Text = MoveNumber(k) + Printable(token.Text) + (token.TooLong ? "..." : "") + " is " + DescribeSan(status);
      return false;
    }
    // A record holds squares only, and the engine promotes to a queen on
    // them: a line that promotes to anything else ends before that move.
    if (IsPromotionKind(move.Kind) && move.Piece != Queen) break;
    resolved.Squares[k][0] = move.From;
    resolved.Squares[k][1] = move.To;
    resolved.Length = static_cast<uint8_t>(k + 1);
    PlayMove(pos, move);
  }
  return true;
}

// The slot count has to be a power of two, because Add and Grow turn a hash into a slot by masking
// with size - 1. Doubling keeps it one.
LineCounter::LineCounter() : slots_(1024, 0) {}

// The view points straight into the chunk, past the length byte: a stored length of 3 gives the 6
// bytes behind it. It stays valid while the counter lives, because chunks are neither moved nor
// freed as more lines come in.
std::string_view LineCounter::Squares(size_t index) const {
  const uint8_t* line = At(entries_[index].Where);
  return std::string_view(reinterpret_cast<const char*>(line + 1), size_t{line[0]} * 2);
}

// Looks the line up by hash and raises its count, or stores it at the free slot where the search
// ended. The low bits of the hash choose the slot and its upper 32 bits are kept in the slot as a
// tag.
void LineCounter::Add(const ResolvedLine& line) {
  const size_t size = size_t{line.Length} * 2;
  const auto* squares = &line.Squares[0][0];
  const uint64_t hash = HashBytes(squares, size);
  const uint64_t tag = hash >> 32 << 32;
  const size_t mask = slots_.size() - 1;
  size_t slot = static_cast<size_t>(hash) & mask;
  // Linear probing ends at a free slot, and one exists because Grow runs before the table can fill
  // up. Slots must not be emptied one by one, or lines stored beyond the gap would no longer be
  // found.
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    // A differing tag proves the line different without touching its bytes. An equal tag proves
    // nothing, so length and squares are still compared below.
    if ((slots_[slot] & ~uint64_t{0xFFFFFFFF}) != tag) continue;
    Entry& entry = entries_[(slots_[slot] & 0xFFFFFFFF) - 1];
    const uint8_t* stored = At(entry.Where);
    if (stored[0] == line.Length && std::memcmp(stored + 1, squares, size) == 0) {
      ++entry.Count;
      return;
    }
  }

  // A new line: packed behind the others, in blocks that never move.
  if (chunkUsed_ + 1 + size > ChunkBytes) {
    chunks_.push_back(std::make_unique<uint8_t[]>(ChunkBytes));
    chunkUsed_ = 0;
  }
  uint8_t* stored = chunks_.back().get() + chunkUsed_;
  stored[0] = line.Length;
  std::memcpy(stored + 1, squares, size);
  // The offset is below ChunkBytes here, so it fits in the low 20 bits: chunk 2, offset 5 becomes
  // 2 << 20 | 5 = 2097157, which At takes apart again.
  entries_.push_back(Entry{(chunks_.size() - 1) << ChunkShift | chunkUsed_, 1});
  chunkUsed_ += 1 + size;
  // The entry is already appended, so size() is its index plus one. The low half is therefore
  // nonzero even for entry 0, and a taken slot cannot look free.
  slots_[slot] = tag | entries_.size();
  // Growing comes last, because slot was found in the old table and means nothing in the new one.
  // With 1024 slots, the 769th distinct line triggers it (3076 > 3072).
  if (entries_.size() * 4 > slots_.size() * 3) Grow();
}

// Doubles the slots once three quarters are taken, so that probes stay short.
void LineCounter::Grow() {
  std::vector<uint64_t> slots(slots_.size() * 2, 0);
  const size_t mask = slots.size() - 1;
  // Slots keep only the upper half of a hash, while the slot position needs the lower half, so
  // each hash is computed anew from the stored squares. The entries are distinct, so no comparison
  // is needed when placing them.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::string_view squares = Squares(i);
    const uint64_t hash = HashBytes(reinterpret_cast<const uint8_t*>(squares.data()), squares.size());
    size_t slot = static_cast<size_t>(hash) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = hash >> 32 << 32 | (i + 1);
  }
  slots_.swap(slots);
}

BookBuilder::BookBuilder(std::function<void(const std::string&)> report, int plies)
    : report_(std::move(report)), plies_(std::clamp(plies, 1, BookLineMoves)) {}

// Every call raises Read and exactly one of Empty, Rejected and stored_, so the three add up to
// Read. A line with a Problem but no moves counts as rejected, not as empty.
void BookBuilder::Add(const SourceLine& line, std::string_view fileName) {
  ++counts_.Read;
  if (line.Problem.empty() && line.Moves.empty()) {
    ++counts_.Empty;
    return;
  }
  ResolvedLine resolved;
  LineFault fault;
  if (!ResolveLine(line, resolved, fault, plies_)) {
    ++counts_.Rejected;
    ++counts_.ByReason[static_cast<int>(fault.Reason)];
    std::string where = std::string(fileName) + ":" + std::to_string(fault.LineNumber) + ": " + fault.Text;
    // A game can span many lines of its file. The fault's own line is named first, and the start
    // of the game is added when the two differ.
    if (fault.LineNumber != line.LineNumber) where += " (in the line from line " + std::to_string(line.LineNumber) + ")";
    report_(where + "; line skipped");
    return;
  }
  // Counted only for lines that resolved. MoveCount covers moves beyond those held in Moves, so it
  // shows the cut even when Moves itself was already limited. A line ended early by an
  // underpromotion is not counted for that.
  if (line.MoveCount > static_cast<uint32_t>(plies_)) ++counts_.Shortened;
  lines_.Add(resolved);
  ++stored_;
}

bool BookBuilder::AddFile(const std::string& path, std::string& error, const std::function<void()>& afterLine) {
  const std::string name = path == "-" ? "(standard input)" : path;
  return ReadLinesFromFile(path, [&](const SourceLine& line) {
    Add(line, name);
    if (afterLine) afterLine();
  }, error);
}

bool BookBuilder::Finish(const BuildOptions& options, std::vector<BookLine>& image, BuildSummary& summary,
                         std::string& error) const {
  // Starts from the counts gathered while reading and adds the figures that depend on the options.
  // The builder itself is not changed, so Finish can be called again with other options.
  summary = counts_;
  if (options.Limit < 0 || options.Limit > BookLineCount) {
    error = "--limit must be 1 to " + std::to_string(BookLineCount);
    return false;
  }

  // Book order: the distinct lines sorted by their squares. Lines are numbered
  // in the order they were first read, which breaks ties of frequency; 32 bits
  // keep what is held here for millions of lines small.
  const auto count = static_cast<uint32_t>(lines_.Size());
  const auto copiesOf = [&](uint32_t line) { return options.Unique ? 1L : static_cast<long>(lines_.Count(line)); };
  std::vector<uint32_t> order(count);
  for (uint32_t i = 0; i < count; ++i) order[i] = i;
  // The views compare byte by byte as unsigned values, and a line sorts before the longer ones it
  // begins. All lines with a common beginning thus become neighbours. The lines are distinct, so
  // there are no ties to settle.
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return lines_.Squares(a) < lines_.Squares(b); });
  long total = 0;
  for (uint32_t line : order) total += copiesOf(line);
  // Without Unique, copiesOf adds up to stored_ and this is 0. With it, 5 lines read of which 3
  // are distinct give 5 - 3 = 2.
  summary.Duplicates = stored_ - total;

  // Past this point total fits the image: either it was small enough, or a limit, itself at most
  // BookLineCount, cuts it down below. The writing loop relies on that, as it does not check
  // record against the image size.
  if (total > BookLineCount && options.Limit == 0) {
    error = std::to_string(total) + " lines do not fit in the book's " + std::to_string(BookLineCount) +
            " records; --limit N keeps the N most frequent";
    return false;
  }
  // The most frequent lines first; of equally frequent ones, those read first.
  const auto moreFrequent = [&](uint32_t a, uint32_t b) {
    return lines_.Count(a) != lines_.Count(b) ? lines_.Count(a) > lines_.Count(b) : a < b;
  };
  // With a limit, the lines before the last one kept are written whole, the last
  // one as often as there is room left, and the lines after it not at all.
  uint32_t lastKept = 0;
  long lastCopies = 0;
  const bool limited = options.Limit > 0 && total > options.Limit;
  if (limited) {
    // Ranking needs its own copy, because order must stay sorted by squares for the writing loop.
    // Frequency counts here even with Unique, where each line then takes up just one record.
    std::vector<uint32_t> byFrequency(order);
    std::sort(byFrequency.begin(), byFrequency.end(), moreFrequent);
    long room = options.Limit;
    // Take counts 5, 3 and 1 with a limit of 6: the first line takes 5, the second gets min(3, 1)
    // = 1 and becomes lastKept, and the third is not reached. OverLimit is then 9 - 6 = 3.
    for (uint32_t line : byFrequency) {
      lastKept = line;
      lastCopies = std::min(copiesOf(line), room);
      room -= lastCopies;
      if (room == 0) break;
    }
    summary.OverLimit = total - options.Limit;
    total = options.Limit;
  }
  const auto copiesWritten = [&](uint32_t line) {
    if (!limited) return copiesOf(line);
    return line == lastKept ? lastCopies : moreFrequent(line, lastKept) ? copiesOf(line) : 0L;
  };
  if (total == 0) {
    error = "no line to write: every line read was rejected or had no moves";
    return false;
  }

  image.assign(BookLineCount, BookLine{});
  bool firstMoveSeen[65][65] = {};
  size_t record = 0;
  for (uint32_t index : order) {
    const long copies = copiesWritten(index);
    if (copies == 0) continue;
    ResolvedLine line;
    const std::string_view squares = lines_.Squares(index);
    line.Length = static_cast<uint8_t>(squares.size() / 2);
    std::memcpy(line.Squares, squares.data(), squares.size());
    for (long copy = 0; copy < copies; ++copy) {
      BookLine& out = image[record++];
      out.Length = line.Length;
      // Copies the full move array, not just the moves in use. The rest is zero because line is
      // created afresh for each index, so repeated lines give identical records.
      std::memcpy(out.Moves, line.Squares, sizeof out.Moves);
    }
    summary.Longest = std::max<int>(summary.Longest, line.Length);
    bool& seen = firstMoveSeen[line.Squares[0][0]][line.Squares[0][1]];
    summary.DistinctFirstMoves += !seen;
    seen = true;
  }
  summary.Kept = total;
  return true;
}

// The book is written beside its destination and renamed into place only once it is complete, so a
// failed write leaves an existing book as it was. The temporary file is removed on failure.
bool WriteBook(const std::string& path, const std::vector<BookLine>& image, std::string& error) {
  if (image.size() != static_cast<size_t>(BookLineCount)) {
    error = "a book image holds " + std::to_string(BookLineCount) + " records";
    return false;
  }
  const std::string temporary = path + ".part";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  const size_t written = std::fwrite(image.data(), 1, static_cast<size_t>(BookFileSize), file);
  int failure = written == static_cast<size_t>(BookFileSize) ? 0 : errno;
  // Closing writes out what is still buffered, so a full disk may show only here. It has to happen
  // before the rename, and an earlier failure keeps its own error code.
  if (std::fclose(file) != 0 && failure == 0) failure = errno;
  // std::rename() would not replace an existing book on Windows; this rename
  // replaces it everywhere.
  std::error_code renameError;
  if (failure == 0) std::filesystem::rename(temporary, path, renameError);
  if (failure != 0 || renameError) {
    std::remove(temporary.c_str());
    error = "cannot write " + path + ": " + (failure != 0 ? std::strerror(failure) : renameError.message());
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Checking and listing.

bool ReadBook(const std::string& path, bool exact, std::vector<BookLine>& image, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  image.assign(BookLineCount, BookLine{});
  const size_t size = std::fread(image.data(), 1, static_cast<size_t>(BookFileSize), file);
  // Trying for one more byte tells a file of exactly the book's size from a longer one. It is
  // tried only after a full read.
  const bool longer = size == static_cast<size_t>(BookFileSize) && std::fgetc(file) != EOF;
  // Taken before fclose, which may change errno.
  const int failure = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (failure != 0) {
    error = "cannot read " + path + ": " + std::strerror(failure);
    return false;
  }
  const std::string expected = "a book is " + std::to_string(BookFileSize) + " bytes (" +
                               std::to_string(BookLineCount) + " records of " + std::to_string(sizeof(BookLine)) +
                               ")";
  if (size < static_cast<size_t>(BookFileSize)) {
    error = path + " is " + std::to_string(size) + " bytes, shorter than a book: " + expected;
    return false;
  }
  if (longer && exact) {
    error = path + " is longer than a book: " + expected;
    return false;
  }
  return true;
}

bool CheckBook(const std::vector<BookLine>& image, CheckSummary& summary, std::string& fault) {
  summary = CheckSummary{};
  if (image.size() != static_cast<size_t>(BookLineCount)) {
    fault = "the book holds " + std::to_string(image.size()) + " records, not " + std::to_string(BookLineCount);
    return false;
  }

  // Every beginning of a line is a node of a tree; a node is closed, with the
  // record where that happened, once a line leaves its block. A later line
  // passing through a closed node breaks the block.
  std::unordered_map<uint64_t, uint32_t> children;
  std::vector<uint32_t> closedAt(1, 0);
  const auto child = [&](uint32_t node, int from, int to) {
    const uint64_t key = static_cast<uint64_t>(node) << 16 | static_cast<uint64_t>(from) << 8 | static_cast<uint64_t>(to);
    const auto [where, added] = children.try_emplace(key, static_cast<uint32_t>(closedAt.size()));
    if (added) closedAt.push_back(0);
    return where->second;
  };
  uint32_t path[BookLineMoves + 1] = {};  // the previous line's nodes by depth
  PositionSnapshot positions[BookLineMoves + 1];  // the positions along it
  Position pos{};
  SetFEN(pos, StartFEN);
  pos.TakeSnapshot(positions[0]);

  bool firstMoveSeen[256][256] = {};
  const BookLine* previous = nullptr;
  int firstEmpty = 0;
  for (int i = 0; i < BookLineCount; ++i) {
    const BookLine& line = image[static_cast<size_t>(i)];
    const int record = i + 1;
    const std::string at = "record " + std::to_string(record) + ": ";
    if (line.Length > BookLineMoves) {
      fault = at + "length " + std::to_string(line.Length) + ", more than " + std::to_string(BookLineMoves) + " moves";
      return false;
    }
    if (line.Length == 0) {
      if (firstEmpty == 0) firstEmpty = record;
      ++summary.EmptyRecords;
      continue;
    }
    if (firstEmpty != 0) {
      fault = at + "a line stands after the empty record " + std::to_string(firstEmpty) +
              "; empty records belong at the end";
      return false;
    }

    const int length = line.Length;
    int common = 0;
    if (previous) {
      const int shorter = std::min<int>(length, previous->Length);
      while (common < shorter && line.Moves[common][0] == previous->Moves[common][0] &&
             line.Moves[common][1] == previous->Moves[common][1])
        ++common;
      if (common < previous->Length && closedAt[path[common + 1]] == 0) closedAt[path[common + 1]] = static_cast<uint32_t>(record);
      if (common == length && length == previous->Length) ++summary.RepeatedLines;
    }

    pos.RestoreSnapshot(positions[common]);  // the side to move with it
    for (int k = common; k < length; ++k) {
      const int from = line.Moves[k][0];
      const int to = line.Moves[k][1];
      path[k + 1] = child(path[k], from, to);
      if (const uint32_t closed = closedAt[path[k + 1]]) {
        fault = at + "the lines beginning " + LineText(line, k + 1) + " do not stand together: their block ended at record " +
                std::to_string(closed - 1) + " and goes on here";
        return false;
      }
      Move move{};
      if (!FindLegal(pos, from, to, move)) {
        fault = at + "move " + std::to_string(k + 1) + " (" + MoveNumber(static_cast<size_t>(k)) + Squares(from, to) +
                ") is not a legal move" + (k > 0 ? " after " + LineText(line, k) : " in the start position");
        return false;
      }
      PlayMove(pos, move);
      pos.TakeSnapshot(positions[k + 1]);
    }

    ++summary.Lines;
    summary.Longest = std::max(summary.Longest, length);
    bool& seen = firstMoveSeen[line.Moves[0][0]][line.Moves[0][1]];
    summary.DistinctFirstMoves += !seen;
    seen = true;
    previous = &line;
  }
  return true;
}

std::vector<Continuation> BookContinuations(const std::vector<BookLine>& image, const std::vector<Move>& game,
                                            BookBlock& block) {
  block = FindBookBlock(image, game);
  return CountBookMoves(image, game);
}

}  // namespace BookMaker
