// Think: the book probe, asked before every search of a game that began at the
// start position.
#include <algorithm>

#include "Moves.h"
#include "Think.h"
#include "Util.h"

inline namespace TARNWICK_NAMESPACE {

namespace {

int LineLength(const BookLine& line) { return std::min<int>(line.Length, BookLineMoves); }

// How many leading moves of the line agree with the game, up to count moves.
int MatchedMoves(const BookLine& line, int count) {
  const int limit = std::min(LineLength(line), count);
  int k = 0;
  while (k < limit && line.Moves[k][0] == GameMoves[k + 1].From && line.Moves[k][1] == GameMoves[k + 1].To) ++k;
  return k;
}

}  // namespace

// ProbeBook(): the block of lines that continue the game, one of them drawn at random.
bool ProbeBook(Move& move) {
  const int played = GameMoveCount;
  int first = 0;
  int last = 0;
  if (played == 0) {
    first = 1;
    last = BookLineCount;
  } else {
    for (int i = 1; i <= BookLineCount; ++i) {
      const int matched = MatchedMoves(BookData[i], played);
      if (matched == played && LineLength(BookData[i]) != played && first == 0) first = i;
      if (first != 0 && matched != played) {
        last = i - 1;
        break;
      }
    }
    if (last == 0) last = BookLineCount;
  }

  // The draw below only ends on a line that goes on beyond the game; make sure
  // there is one (a book of empty records has none).
  bool anyLonger = false;
  for (int i = first; first != 0 && i <= last && !anyLonger; ++i) anyLonger = LineLength(BookData[i]) > played;
  if (!anyLonger) {
    UseBook = 0;
    return false;
  }

  int k;
  do {
    k = first + static_cast<int>(Random(static_cast<uint32_t>(last - first + 1)));
  } while (LineLength(BookData[k]) <= played);

  const int from = BookData[k].Moves[played][0];
  const int to = BookData[k].Moves[played][1];
  // A book file is outside input: its move is played only if it is legal here.
  Move legal;
  if (from < 1 || from > 64 || to < 1 || to > 64 || !FindLegalMove(Side, from, to, 0, legal)) {
    UseBook = 0;
    return false;
  }
  move = Move{};
  move.From = static_cast<uint8_t>(from);
  move.To = static_cast<uint8_t>(to);
  return true;
}

}  // inline namespace TARNWICK_NAMESPACE
