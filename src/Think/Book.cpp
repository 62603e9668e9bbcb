// Think: the book probe, asked before every search of a game that began at the
// start position.
#include <algorithm>

#include "Book.h"
#include "Moves/Moves.h"
#include "Think/Think.h"
#include "Util.h"

inline namespace TARNWICK_NAMESPACE {

// ListBookMoves(): "book". Only reads: the draw and UseBook are the probe's,
// and the next "go" must answer as if this had not been asked.
void ListBookMoves(Position& pos, const OpeningBook& book) {
  if (!pos.GameFromStart) return;
  const auto moves = CountBookMoves(book.Lines(),
                                    std::span<const Move>(pos.GameMoves, static_cast<size_t>(pos.GameMoveCount)));
  for (const BookMoveCount& m : moves) {
    // A move that is not legal here is one the probe would refuse (see below).
    Move legal;
    if (m.From < 1 || m.From > 64 || m.To < 1 || m.To > 64 || !FindLegalMove(pos, pos.Side, m.From, m.To, 0, legal)) continue;
    WriteLine(std::string(SquareNames[m.From]) + SquareNames[m.To] + " " + std::to_string(m.Lines));
  }
}

// ProbeBook(): the block of lines that continue the game, one of them drawn at random.
bool ProbeBook(Position& pos, OpeningBook& book, Move& move, int* linesWithMove) {
  const int played = pos.GameMoveCount;
  const BookBlock block = FindBookBlock(book.Lines(),
                                        std::span<const Move>(pos.GameMoves, static_cast<size_t>(played)));

  // The draw below only ends on a line that goes on beyond the game; make sure
  // there is one (a book of empty records has none).
  bool anyLonger = false;
  for (int i = block.Begin; i < block.End && !anyLonger; ++i) anyLonger = BookLineLength(book.BookData[i]) > played;
  if (!anyLonger) {
    book.UseBook = false;
    return false;
  }

  int k;
  do {
    k = block.Begin + static_cast<int>(Random(static_cast<uint32_t>(block.End - block.Begin)));
  } while (BookLineLength(book.BookData[k]) <= played);

  const int from = book.BookData[k].Moves[played][0];
  const int to = book.BookData[k].Moves[played][1];
  // A book file is outside input: its move is played only if it is legal here.
  Move legal;
  if (from < 1 || from > 64 || to < 1 || to > 64 || !FindLegalMove(pos, pos.Side, from, to, 0, legal)) {
    book.UseBook = false;
    return false;
  }
  move = Move{};
  move.From = static_cast<uint8_t>(from);
  move.To = static_cast<uint8_t>(to);
  if (linesWithMove) {
    *linesWithMove = 0;
    for (int i = block.Begin; i < block.End; ++i) {
      const BookLine& line = book.BookData[i];
      *linesWithMove += BookLineLength(line) > played && line.Moves[played][0] == from && line.Moves[played][1] == to;
    }
  }
  return true;
}

}  // inline namespace TARNWICK_NAMESPACE
