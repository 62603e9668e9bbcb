// Hash: Zobrist keys and the transposition table.
#pragma once

#include <array>
#include <cstdint>

#include "Arch.h"
#include "Vars/Vars.h"
#include "Vars/Position.h"

inline namespace TARNWICK_NAMESPACE {

// ---------------------------------------------------------------------------
// Zobrist keys. Row 0 is the empty square, 1..6 the white pieces by PieceType,
// 7..12 the black ones. The keys cover the 64 squares only: no side, castling
// or en-passant rights; every move toggles ZobristSide.
//
// The keys are constants, drawn when the engine is compiled from a generator
// with a fixed seed (KeySeed): every position keeps its key for the life of
// the process and from run to run, whatever the Hash option or the bench do,
// and every engine, tool and test of a process shares them.

using KeyRows = std::array<std::array<PositionKey, 65>, 13>;
extern const KeyRows ZobristTable;
extern const PositionKey ZobristSide;

constexpr uint64_t KeySeed = 20261213;

// The key row of a board code (0 for an empty square); the flags never change
// it. Without a branch: the search asks it before every move.
constexpr int ZobristRow(uint8_t code) { return TypeOf(code) + 6 * (code > 128 ? Black : White); }
// The key after a move, as MakeMove makes it: the mover's keys on From and To
// and the side's key, whatever the move's kind.
inline PositionKey KeyAfterMove(const Position& pos, const Move& move) {
  const int row = ZobristRow(pos.Board[move.From]);
  return pos.CurrentKey ^ ZobristTable[row][move.To] ^ ZobristTable[row][move.From] ^ ZobristSide;
}
PositionKey FullKey(const Position& pos);  // of pos's whole board

// ---------------------------------------------------------------------------
// Transposition table: one entry per index, deeper results replace shallower.

enum Bound : uint8_t { BoundNone = 0, BoundExact = 1, BoundUpper = 2, BoundLower = 3 };

// Packed into 16 bytes, so that an entry never straddles two cache lines.
struct [[gnu::packed]] HashEntry {
  PositionKey Key;
  uint8_t Depth;  // 0: empty
  int32_t Score;
  uint8_t Bound;
  uint8_t BestFrom;
  uint8_t BestTo;
};
static_assert(sizeof(HashEntry) == 16);

// The bytes of the Hash option counted for each entry when its megabytes become
// an entry count. It stays 24, the entry's size before it was packed, though an
// entry takes 16: the count decides every index and with it every search
// result, and a table of two thirds of the option's memory is also quicker, as
// the search probes it at random and the smaller it is, the fewer of its
// probes miss the processor's caches.
constexpr int HashOptionBytesPerEntry = 24;
static_assert(sizeof(HashEntry) <= HashOptionBytesPerEntry);

constexpr int MinHashMB = 1;
constexpr int MaxHashMB = 512;

// The move an entry names for its position, which the search tries first;
// (0, 0) matches no move.
struct HashMove {
  uint8_t From = 0, To = 0;
};
// The hash move of a probe's answer: the entry's best move on a hit, none on a miss.
inline HashMove HashMoveOf(const HashEntry* entry) {
  return entry ? HashMove{entry->BestFrom, entry->BestTo} : HashMove{};
}

// One transposition table and its memory. The engine keeps one from start-up
// to exit (and replaces its memory on every change of the Hash option); the
// bench and the tests make their own. A search reads and writes the table it
// is given.
class TranspositionTable {
 public:
  TranspositionTable() = default;
  TranspositionTable(const TranspositionTable&) = delete;
  TranspositionTable& operator=(const TranspositionTable&) = delete;
  ~TranspositionTable();

  // A cleared table for sizeMB megabytes of the Hash option (start-up and every
  // change of it); false, and the old table kept, when the memory is not there.
  bool Resize(uint16_t sizeMB);
  // A cleared table of exactly entryCount entries, for tests of sizes no
  // option gives; SizeMB() is then 0.
  bool ResizeToEntries(int32_t entryCount);
  void ClearHash();  // every entry empty

  HashEntry* ProbeHash(PositionKey key) const;  // the entry for key, or null on a miss
  // Starts loading key's entry into the cache: the search asks for it right
  // after a move, so that the child's probe does not wait on memory.
  void PrefetchHash(PositionKey key) const;
  // An alpha-beta node's result; refused over a deeper entry, and for a draw score.
  void StoreHash(PositionKey key, uint8_t depth, int32_t score, uint8_t bound, uint8_t bestFrom, uint8_t bestTo);
  // Writes key's entry whatever the entry held, its depth and its score as they
  // come (the driver's stored best line).
  void WriteHash(PositionKey key, uint8_t depth, int32_t score, uint8_t bound, uint8_t bestFrom, uint8_t bestTo);

  int32_t EntryCount() const { return HashEntryCount; }
  uint16_t SizeMB() const { return HashSizeMB; }  // the Hash option the table was sized for
  // key's entry is Entry(HashIndex(key)), HashIndex 0..EntryCount()-1; the tests read
  // and set entries through these.
  int32_t HashIndex(PositionKey key) const;
  HashEntry& Entry(int32_t index) const { return HashTable[index]; }

 private:
  bool Allocate(int32_t entryCount);
  uint64_t RemainderByCount(uint64_t value) const;

  HashEntry* HashTable = nullptr;  // 0..HashEntryCount-1
  int32_t HashEntryCount = 0;
  uint16_t HashSizeMB = 0;
#if defined(__SIZEOF_INT128__) && !defined(TARNWICK_WASM)
  __uint128_t IndexMagic = 0;  // ceil(2^128 / HashEntryCount)
#endif
};

}  // inline namespace TARNWICK_NAMESPACE
