// Fuzz target: the book loader and the book probe. The input is a header byte,
// the book's bytes and, at its tail, a move list played from the start position.
//
//   byte 0       bits 0-4: moves in the tail (two bytes each: from, to, each
//                read as 1 + byte % 64); bit 5: the book's bytes also become
//                a file as they are, which LoadBook must refuse (unless it is
//                a full book) without touching BookData; bit 6: the book's
//                bytes are repeated to fill the book, else padded with empty
//                records; bit 7: the book reaches BookData through a full-size
//                file and LoadBook, else it is copied there.
//   then         the book's bytes, then the tail.
//
// LoadBook costs milliseconds an input (it sets up a full image before it
// reads), so it is chosen by the header rather than run for every input.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Hash.h"
#include "Book.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "Think/Think.h"
#include "Util.h"

namespace {

constexpr uint64_t FuzzSeed = 20240611;
constexpr int ProbedPlies = 8;  // book moves played one after the other, as in a game

std::string Directory;
std::string BookPath;
std::vector<uint8_t> Image(static_cast<size_t>(BookFileSize));

// Stops the run with a message on standard error.
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz_book: %s\n", what);
  std::abort();
}

// The book the inputs load and probe, of BookLineCount records from the start.
OpeningBook Book;

// The book records as bytes, from the first record on.
uint8_t* BookBytes() { return reinterpret_cast<uint8_t*>(Book.BookData.get()); }

// Writes the book file, replacing the one of the input before.
void WriteFile(const uint8_t* bytes, size_t size) {
  std::FILE* file = std::fopen(BookPath.c_str(), "wb");
  Require(file != nullptr && std::fwrite(bytes, 1, size, file) == size, "cannot write the book file");
  std::fclose(file);
}

// The whole book image from the book's bytes, repeated or padded with empty records.
void FillImage(const uint8_t* bytes, size_t size, bool repeat) {
  if (size == 0) {
    std::memset(Image.data(), 0, Image.size());
    return;
  }
  const size_t first = std::min(size, Image.size());
  std::memcpy(Image.data(), bytes, first);
  if (!repeat) {
    std::memset(Image.data() + first, 0, Image.size() - first);
    return;
  }
  for (size_t done = first; done < Image.size();) {  // doubling copies
    const size_t chunk = std::min(done, Image.size() - done);
    std::memcpy(Image.data() + done, Image.data(), chunk);
    done += chunk;
  }
}

// The game the probe continues, on a position of the fuzzer's own.
Position Game{};

// Whether a book line continues the game with the move from-to.
bool LineContinues(const BookLine& line, int from, int to) {
  const int length = std::min<int>(line.Length, BookLineMoves);
  const int played = Game.GameMoveCount;
  if (length <= played) return false;
  for (int k = 0; k < played; ++k)
    if (line.Moves[k][0] != Game.GameMoves[k].From || line.Moves[k][1] != Game.GameMoves[k].To) return false;
  return line.Moves[played][0] == from && line.Moves[played][1] == to;
}

// Plays a legal move on the game, as the position command does.
void PlayGameMove(const Move& move) {
  MakeMove(Game, move);
  Game.GameMoves[Game.GameMoveCount++] = move;
}

// At exit: the book file and its directory go.
void RemoveDirectory() {
  std::remove(BookPath.c_str());
  rmdir(Directory.c_str());
}

}  // namespace

// Once per process: a private directory for the book file and the engine's start-up.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* base = std::getenv("TMPDIR");  // scripts/fuzz points it into its scratch directory
  Directory = std::string(base && *base ? base : "/tmp") + "/tarnwick-fuzz-book-XXXXXX";
  if (mkdtemp(Directory.data()) == nullptr) std::abort();
  BookPath = Directory + "/" + BookFileName;
  std::atexit(RemoveDirectory);
  Book.BookData = std::make_unique<BookLine[]>(BookLineCount);
  return 0;
}

// One input: the book loaded, the moves played, then book moves probed and played.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t header = data[0];
  const size_t moveCount = std::min<size_t>(header & 31, (size - 1) / 2);
  const uint8_t* book = data + 1;
  const size_t bookSize = size - 1 - 2 * moveCount;
  const uint8_t* tail = book + bookSize;

  FillImage(book, bookSize, (header & 64) != 0);
  if (header & 128) {
    WriteFile(Image.data(), Image.size());
    Require(LoadBook(Book, BookPath.c_str()), "LoadBook refused a full-size book file");
    Require(std::memcmp(BookBytes(), Image.data(), Image.size()) == 0, "LoadBook did not take the file as it is");
  } else {
    std::memcpy(BookBytes(), Image.data(), Image.size());
    if (header & 32) {
      WriteFile(book, bookSize);
      const bool full = bookSize >= static_cast<size_t>(BookFileSize);
      Require(LoadBook(Book, BookPath.c_str()) == full, "LoadBook took a short file or refused a full one");
      const size_t checked = std::min(Image.size(), bookSize + sizeof(BookLine));
      Require(std::memcmp(BookBytes(), Image.data(), checked) == 0, "LoadBook changed BookData wrongly");
    }
  }

  SeedRandom(FuzzSeed);
  Book.BookEnabled = true;
  SetFEN(Game, StartFEN);
  Book.UseBook = true;  // as the engine arms it for a game from the start position
  for (size_t i = 0; i < moveCount; ++i) {
    Move move;
    if (FindLegalMove(Game, Game.Side, 1 + tail[2 * i] % 64, 1 + tail[2 * i + 1] % 64, 0, move)) PlayGameMove(move);
  }

  for (int ply = 0; ply < ProbedPlies; ++ply) {
    // What "book" and "tarnwick-book show" list: the probe draws among these.
    const std::vector<BookMoveCount> listed =
        CountBookMoves(Book.Lines(),
                       std::span<const Move>(Game.GameMoves, static_cast<size_t>(Game.GameMoveCount)));
    Move move;
    if (!ProbeBook(Game, Book, move)) {
      Require(!Book.UseBook, "a failed probe left the book on");
      break;
    }
    Require(std::any_of(listed.begin(), listed.end(),
                        [&](const BookMoveCount& m) { return m.From == move.From && m.To == move.To; }),
            "the probe drew a move that the book's listing does not hold");
    Move legal;
    if (!FindLegalMove(Game, Game.Side, move.From, move.To, 0, legal)) __builtin_trap();  // a book move must be legal
    bool inBook = false;
    for (int i = 0; i < BookLineCount && !inBook; ++i) inBook = LineContinues(Book.BookData[i], move.From, move.To);
    Require(inBook, "the book move continues no line of the book that matches the game");
    PlayGameMove(legal);
  }
  return 0;
}
