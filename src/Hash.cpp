// Hash: Zobrist keys and the transposition table.
#include "Hash.h"

#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#elif defined(_WIN32)
#include <malloc.h>  // _aligned_malloc
#endif

#include "Util.h"

inline namespace TARNWICK_NAMESPACE {

namespace {

// The 64-bit Mersenne Twister, as std::mt19937_64 computes it, written out so
// that the keys can be drawn while compiling.
class KeyGenerator {
 public:
  constexpr explicit KeyGenerator(uint64_t seed) {
    state_[0] = seed;
    for (int i = 1; i < StateSize; ++i)
      state_[i] = 6364136223846793005ULL * (state_[i - 1] ^ (state_[i - 1] >> 62)) + static_cast<uint64_t>(i);
  }

  constexpr uint64_t Next() {
    if (index_ == StateSize) Twist();
    uint64_t x = state_[index_++];
    x ^= (x >> 29) & 0x5555555555555555ULL;
    x ^= (x << 17) & 0x71D67FFFEDA60000ULL;
    x ^= (x << 37) & 0xFFF7EEE000000000ULL;
    return x ^ (x >> 43);
  }

  // Four 16-bit draws, the first in the top bits. A draw below 65536 by the
  // multiply-and-reject method (Util's Random) is the output's top 16 bits,
  // never rejected.
  constexpr PositionKey Key() {
    PositionKey key = 0;
    for (int i = 0; i < 4; ++i) key = (key << 16) | (Next() >> 48);
    return key;
  }

 private:
  static constexpr int StateSize = 312;
  static constexpr int Shift = 156;
  constexpr void Twist() {
    constexpr uint64_t Upper = ~0ULL << 31, Lower = ~Upper;
    for (int i = 0; i < StateSize; ++i) {
      const uint64_t y = (state_[i] & Upper) | (state_[(i + 1) % StateSize] & Lower);
      state_[i] = state_[(i + Shift) % StateSize] ^ (y >> 1) ^ ((y & 1) ? 0xB5026F5AA96619E9ULL : 0);
    }
    index_ = 0;
  }
  uint64_t state_[StateSize] = {};
  int index_ = StateSize;
};

struct KeySet {
  PositionKey Side;
  KeyRows Rows;
};

// The side key first, then rows 0..12, squares 1..64 (square 0 stays 0).
constexpr KeySet DrawKeys(uint64_t seed) {
  KeyGenerator generator(seed);
  KeySet keys{};
  keys.Side = generator.Key();
  for (int row = 0; row <= 12; ++row)
    for (int square = 1; square <= 64; ++square) keys.Rows[row][square] = generator.Key();
  return keys;
}

constexpr KeySet Keys = DrawKeys(KeySeed);

}  // namespace

constexpr KeyRows ZobristTable = Keys.Rows;
constexpr PositionKey ZobristSide = Keys.Side;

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

// FullKey(): the key of the whole board, used when a position is set up.
PositionKey FullKey(const Position& pos) {
  PositionKey key = 0;
  for (int square = 1; square <= 64; ++square) key ^= ZobristTable[ZobristRow(pos.Board[square])][square];
  return key;
}

TranspositionTable::~TranspositionTable() { FreeTable(HashTable); }

// Allocate(): replaces the memory, not yet cleared, by room for entryCount entries.
bool TranspositionTable::Allocate(int32_t entryCount) {
  const size_t bytes = static_cast<size_t>(entryCount) * sizeof(HashEntry);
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

// Resize(): the option's megabytes over the bytes counted per entry, truncated.
bool TranspositionTable::Resize(uint16_t sizeMB) {
  const int32_t bytes = static_cast<int32_t>(sizeMB) * 1048576;
  const auto entries = static_cast<int32_t>(static_cast<double>(bytes) / HashOptionBytesPerEntry);
  if (!ResizeToEntries(entries)) return false;
  HashSizeMB = sizeMB;
  return true;
}

bool TranspositionTable::ResizeToEntries(int32_t entryCount) {
  if (!Allocate(entryCount)) return false;
  HashSizeMB = 0;
  ClearHash();
  return true;
}

// HashIndex(): the key read as a signed number, remainder by N, made positive.
// A negative remainder's size is the remainder of the key's size, so this is
// the remainder of the key's magnitude.
int32_t TranspositionTable::HashIndex(PositionKey key) const {
  const uint64_t magnitude = static_cast<int64_t>(key) < 0 ? 0 - key : key;
  return static_cast<int32_t>(RemainderByCount(magnitude));
}

// ClearHash(): start-up, the Hash and Clear Hash options, and every bench position.
// An empty entry is all zero bytes.
void TranspositionTable::ClearHash() {
  std::memset(static_cast<void*>(HashTable), 0, static_cast<size_t>(HashEntryCount) * sizeof(HashEntry));
}

// ProbeHash(): a hit needs a non-empty entry with the same key.
HashEntry* TranspositionTable::ProbeHash(PositionKey key) const {
  HashEntry* entry = &HashTable[HashIndex(key)];
  return entry->Depth != 0 && entry->Key == key ? entry : nullptr;
}

// PrefetchHash(): a hint only; nothing is read or written.
void TranspositionTable::PrefetchHash(PositionKey key) const { __builtin_prefetch(&HashTable[HashIndex(key)]); }

// StoreHash(): never a draw score, never over a deeper entry. The search stores no
// mate scores here (they would keep a distance that belongs to another ply).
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
