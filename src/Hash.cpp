// Hash: Zobrist keys and the transposition table.
#include "Hash.h"

#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#elif defined(_WIN32)
#include <malloc.h>  // _aligned_malloc
#endif

#include "Util.h"

inline namespace TARNWICK_NAMESPACE {

PositionKey ZobristTable[13][65];
PositionKey ZobristSide;

namespace {
// The table lives in 2 MB pages where the system grants them: the search
// probes it at random, and with small pages nearly every probe would also miss
// the processor's cache of address translations. Elsewhere it is aligned to a
// cache line.
#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr size_t TableAlignment = size_t{1} << 21;
#else
constexpr size_t TableAlignment = 64;
#endif
void FreeTable(HashEntry* table) {
#ifdef _WIN32
  _aligned_free(table);  // Windows has no aligned_alloc: its own pair of calls instead
#else
  std::free(table);
#endif
}

}  // namespace

// RemainderByCount(): the remainder by the entry count, found with
// multiplications instead of a 64-bit division (three of those a node were a
// measurable part of its time): Lemire's method, with the magic number
// ceil(2^128 / N) kept for the table. WebAssembly has no 128-bit product:
// there the one division is quicker.
#if defined(__SIZEOF_INT128__) && !defined(TARNWICK_WASM)
uint64_t TranspositionTable::RemainderByCount(uint64_t value) const {
  const __uint128_t low = IndexMagic * value;
  const uint64_t count = static_cast<uint64_t>(HashEntryCount);
  const __uint128_t bottom = (static_cast<__uint128_t>(static_cast<uint64_t>(low)) * count) >> 64;
  const __uint128_t top = static_cast<__uint128_t>(static_cast<uint64_t>(low >> 64)) * count;
  return static_cast<uint64_t>((bottom + top) >> 64);
}
#else
uint64_t TranspositionTable::RemainderByCount(uint64_t value) const {
  return value % static_cast<uint64_t>(HashEntryCount);
}
#endif

// RandomKey(): four 16-bit draws, the first in the top bits.
PositionKey RandomKey() {
  PositionKey key = 0;
  for (int i = 0; i < 4; ++i) key = (key << 16) | Random(65536);
  return key;
}

// InitZobrist(): the side key first, then rows 0..12, squares 1..64.
void InitZobrist() {
  ZobristSide = RandomKey();
  for (int row = 0; row <= 12; ++row)
    for (int square = 1; square <= 64; ++square) ZobristTable[row][square] = RandomKey();
}

// ZobristRow(): the key row of a board code; the flags never change it.
int ZobristRow(uint8_t code) {
  if (code == 0) return 0;
  return code > 128 ? (code & 7) + 6 : (code & 7);
}

// FullKey(): the key of the whole board, used when a position is set up.
PositionKey FullKey(const Position& pos) {
  PositionKey key = 0;
  for (int square = 1; square <= 64; ++square) key ^= ZobristTable[ZobristRow(pos.Board[square])][square];
  return key;
}

TranspositionTable::~TranspositionTable() { FreeTable(HashTable); }

// Allocate(): the table's memory, at start-up and on every change of the Hash option.
bool TranspositionTable::Allocate(int32_t entryCount) {
  const size_t bytes = (static_cast<size_t>(entryCount) + 2) * sizeof(HashEntry);
  // aligned_alloc wants a whole number of alignment units.
  const size_t rounded = (bytes + TableAlignment - 1) / TableAlignment * TableAlignment;
#ifdef _WIN32
  void* memory = _aligned_malloc(rounded, TableAlignment);
#else
  void* memory = std::aligned_alloc(TableAlignment, rounded);
#endif
  if (!memory) return false;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: small pages work too
#endif
  FreeTable(HashTable);
  HashTable = static_cast<HashEntry*>(memory);
  HashEntryCount = entryCount;
#if defined(__SIZEOF_INT128__) && !defined(TARNWICK_WASM)
  IndexMagic = ~__uint128_t{0} / static_cast<uint64_t>(entryCount) + 1;
#endif
  return true;
}

// HashIndex(): the key read as a signed number, remainder by N, made positive.
// A negative remainder's size is the remainder of the key's size, so this is
// the remainder of the key's magnitude.
int32_t TranspositionTable::HashIndex(PositionKey key) const {
  const uint64_t magnitude = static_cast<int64_t>(key) < 0 ? 0 - key : key;
  return static_cast<int32_t>(RemainderByCount(magnitude)) + 1;
}

// ClearHash(): every entry to zero (start-up, Hash and Clear Hash options).
void TranspositionTable::ClearHash() {
  for (int32_t i = 0; i <= HashEntryCount + 1; ++i) HashTable[i] = HashEntry{};
}

// ProbeHash(): a hit needs a non-empty entry with the same key.
HashEntry* TranspositionTable::ProbeHash(PositionKey key) const {
  HashEntry* entry = &HashTable[HashIndex(key)];
  return entry->Depth != 0 && entry->Key == key ? entry : nullptr;
}

// PrefetchHash(): a hint only; nothing is read or written.
void TranspositionTable::PrefetchHash(PositionKey key) const { __builtin_prefetch(&HashTable[HashIndex(key)]); }

// StoreHash(): the result of an alpha-beta node; never a draw score, never over
// a deeper entry. The search stores no mate scores here (they would keep a
// distance that belongs to another ply).
void TranspositionTable::StoreHash(PositionKey key, uint8_t depth, int32_t score, uint8_t bound, uint8_t bestFrom, uint8_t bestTo) {
  if (score == 0) return;
  HashEntry& entry = HashTable[HashIndex(key)];
  if (entry.Depth > depth) return;
  entry = HashEntry{key, depth, score, bound, bestFrom, bestTo};
}

// WriteHash(): no test at all: the entry is replaced.
void TranspositionTable::WriteHash(PositionKey key, uint8_t depth, int32_t score, uint8_t bound, uint8_t bestFrom, uint8_t bestTo) {
  HashTable[HashIndex(key)] = HashEntry{key, depth, score, bound, bestFrom, bestTo};
}

}  // inline namespace TARNWICK_NAMESPACE
