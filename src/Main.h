// Main: setting up positions and reading the opening book.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Arch.h"
#include "Hash.h"
#include "Vars/Position.h"

inline namespace TARNWICK_NAMESPACE {

constexpr const char* StartFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Replaces pos by the position a FEN text describes and empties its game
// record (GameFromStart tells whether the text was the start position's). Text the engine cannot hold (a
// rank past eight squares, fewer than four fields, not one king a side, a pawn
// on rank 1 or 8) is refused: false, *why says what, and nothing changes.
bool SetFEN(Position& pos, const std::string& text, std::string* why = nullptr);

// pos as FEN text, rights read from the piece flags.
std::string PositionFEN(const Position& pos);

// Sizes the table for sizeMB (the Hash option) and clears it: start-up, every
// change of the option and the bench. False (and the old table kept) when the
// memory is not there.
bool InitHash(TranspositionTable& table, uint16_t sizeMB);

// Reads the book file whole into book.BookData; false (BookData untouched) when it is
// missing or shorter than a full book.
bool LoadBook(OpeningBook& book, const char* path = BookFileName);

// What the engine's start leaves to its caller: the engine reads the book and
// seeds from the clock; tests and fuzzers fix the seed, so that keys and book
// draws repeat, and choose their table and book.
enum class BookAtStart : uint8_t {
  Load,  // read Tarnwick.bok: the OwnBook option is on when it could be read
  Off,   // the OwnBook option off
};
struct EngineStart {
  std::optional<uint64_t> Seed = std::nullopt;  // none: from the clock
  uint16_t HashMB = 1;           // the Hash option's default
  BookAtStart Book = BookAtStart::Load;
};

}  // inline namespace TARNWICK_NAMESPACE
