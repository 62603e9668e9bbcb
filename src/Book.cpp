// Book: the book file's format, read alike by the probe and the book tool.
#include "Book.h"

#include <algorithm>

inline namespace TARNWICK_NAMESPACE {

// FindBookBlock(): for the probe and for the book tool's listing.
BookBlock FindBookBlock(std::span<const BookLine> lines, std::span<const Move> game) {
  const int count = static_cast<int>(lines.size());
  const int played = static_cast<int>(game.size());
  // How many leading moves of the line agree with the game.
  const auto matchedMoves = [&](const BookLine& line) {
    const int limit = std::min(BookLineLength(line), played);
    int k = 0;
    while (k < limit && line.Moves[k][0] == game[k].From && line.Moves[k][1] == game[k].To) ++k;
    return k;
  };
  if (played == 0) return BookBlock{0, count};
  int begin = -1;
  for (int i = 0; i < count; ++i) {
    const int matched = matchedMoves(lines[i]);
    if (begin < 0 && matched == played && BookLineLength(lines[i]) != played) begin = i;
    if (begin >= 0 && matched != played) return BookBlock{begin, i};
  }
  return begin < 0 ? BookBlock{} : BookBlock{begin, count};
}

// CountBookMoves(): the block's next moves, counted as the draw weighs them.
std::vector<BookMoveCount> CountBookMoves(std::span<const BookLine> lines, std::span<const Move> game) {
  const int played = static_cast<int>(game.size());
  const BookBlock block = FindBookBlock(lines, game);
  std::vector<BookMoveCount> moves;
  for (int i = block.Begin; i < block.End; ++i) {
    const BookLine& line = lines[static_cast<size_t>(i)];
    if (BookLineLength(line) <= played) continue;  // ends with the game: never drawn
    const uint8_t from = line.Moves[played][0];
    const uint8_t to = line.Moves[played][1];
    auto known =
        std::find_if(moves.begin(), moves.end(), [&](const BookMoveCount& m) { return m.From == from && m.To == to; });
    if (known == moves.end()) known = moves.insert(moves.end(), BookMoveCount{from, to, 0});
    ++known->Lines;
  }
  std::stable_sort(moves.begin(), moves.end(),
                   [](const BookMoveCount& a, const BookMoveCount& b) { return a.Lines > b.Lines; });
  return moves;
}

}  // inline namespace TARNWICK_NAMESPACE
