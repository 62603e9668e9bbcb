// Main: setting up positions, the hash table and the opening book.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Arch.h"
#include "Vars/Position.h"

inline namespace TARNWICK_NAMESPACE {

constexpr const char* StartFEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Replaces pos by the position a FEN text describes, empties its game record
// and re-arms the book for the start position. Text the engine cannot hold (a
// rank past eight squares, fewer than four fields, not one king a side, a pawn
// on rank 1 or 8) is refused: false, *why says what, and nothing changes.
bool SetFEN(Position& pos, const std::string& text, std::string* why = nullptr);

// pos as FEN text, rights read from the piece flags.
std::string PositionFEN(const Position& pos);

// Sizes the table from HashSizeMB, draws new keys, clears the table and builds
// the direction tables. False (and nothing changed) when the memory is not there.
bool InitHash();

// Reads the book file whole into BookData; false (BookData untouched) when it is
// missing or shorter than a full book.
bool LoadBook(const char* path = "Tarnwick.bok");

// What the engine's start leaves to its caller: the engine reads the book and
// seeds from the clock; tools, tests, fuzzers and the bench fix the seed, so
// that keys and book draws repeat, and choose their table and book.
enum class BookAtStart : uint8_t {
  Load,  // read Tarnwick.bok: the OwnBook option is on when it could be read
  Off,   // the OwnBook option off
  Keep,  // the OwnBook option as it is (the bench puts the GUI's choice back)
};
struct EngineStart {
  std::optional<uint64_t> Seed = std::nullopt;  // none: from the clock
  uint16_t HashMB = 1;           // the Hash option's default
  BookAtStart Book = BookAtStart::Load;
};

// The start-up sequence: seeds the random generator, sets up a table of
// start.HashMB with fresh keys (InitHash), reads the book or not, and sets up
// the start position as the root position. False when the table's memory is not there (the table
// before stays); the rest is done all the same.
bool StartEngine(const EngineStart& start = {});

}  // inline namespace TARNWICK_NAMESPACE
