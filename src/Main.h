// Main: setting up positions, the hash table and the opening book.
#pragma once

#include <string>

#include "Arch.h"

inline namespace TARNWICK_NAMESPACE {

constexpr const char* StartFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Replaces the position by the one a FEN text describes, empties the game record
// and re-arms the book for the start position. Text the engine cannot hold (a
// rank past eight squares, fewer than four fields, not one king a side, a pawn
// on rank 1 or 8) is refused: false, *why says what, and nothing changes.
bool SetFEN(const std::string& text, std::string* why = nullptr);

// The current root position as FEN text, rights read from the piece flags.
std::string PositionFEN();

// Sizes the table from HashSizeMB, draws new keys, clears the table and builds
// the direction tables. False (and nothing changed) when the memory is not there.
bool InitHash();

// Reads the book file whole into BookData; false (BookData untouched) when it is
// missing or shorter than a full book.
bool LoadBook(const char* path = "Tarnwick.bok");

}  // inline namespace TARNWICK_NAMESPACE
