// Book: the book file's format as the probe and the book tool read it (the
// record BookLine is in Vars): a line's length, the block of lines a game
// reaches and the moves that block goes on with. The search's probe
// (Think/Book.cpp) and tarnwick-book share these, so that both read a book alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "Arch.h"
#include "Vars/Vars.h"

inline namespace TARNWICK_NAMESPACE {

// The moves of a book line that count: a record may claim more than it holds.
inline int BookLineLength(const BookLine& line) { return std::min<int>(line.Length, BookLineMoves); }

// Where the probe draws from after a game (its moves compared by From and To):
// the lines Begin..End-1, from the first line that begins with the game's
// moves and goes on past them up to the first after it that leaves them; an
// empty game's block is every line. The block is empty when no line goes on.
// Lines of the block that end with the game are not drawn. "tarnwick-book
// show" lists the block through this same search.
struct BookBlock {
  int Begin = 0;
  int End = 0;
};
BookBlock FindBookBlock(std::span<const BookLine> lines, std::span<const Move> game);

// The moves the probe could draw after a game, each with the lines of the
// block that go on with it (its weight in the draw), most lines first and ties
// in book order. Nothing when no line goes on. Shared by the "book" command
// and "tarnwick-book show", so that the two always list the same.
struct BookMoveCount {
  uint8_t From = 0;
  uint8_t To = 0;
  int Lines = 0;
};
std::vector<BookMoveCount> CountBookMoves(std::span<const BookLine> lines, std::span<const Move> game);

}  // inline namespace TARNWICK_NAMESPACE
