// Position keys and the transposition table: key identities, table sizing,
// indexing, the store/probe/replace rules and StoreLine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Hash.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Think/Think.h"
#include "Util.h"

namespace {

// The table of the test's engine.
TranspositionTable& Table() { return TestEngine().Table; }

int Sq(const std::string& name) { return SquareAt(name[1] - '0', name[0] - 'a' + 1); }

PositionKey KeyOf(const std::string& fen) {
  EXPECT_TRUE(SetFEN(Root(), fen)) << fen;
  return Root().CurrentKey;
}

// ---------------------------------------------------------------------------
// Keys.

TEST(Keys, FullKeyIgnoresSideCastlingAndEnPassant) {
  ResetEngine();
  const PositionKey start = KeyOf(StartFEN);
  EXPECT_EQ(start, FullKey(Root()));
  EXPECT_EQ(KeyOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), start);
  EXPECT_EQ(KeyOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1"), start);
  EXPECT_EQ(KeyOf("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w Kq - 7 30"), start);

  const PositionKey plain = KeyOf("4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1");
  EXPECT_EQ(KeyOf("4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1"), plain);
  EXPECT_EQ(Root().Board[Sq("d4")], 198);  // the flag is on the board, not in the key
  EXPECT_NE(KeyOf("4k3/8/8/8/3p1P2/8/8/4K3 b - - 0 1"), plain);
}

TEST(Keys, RowOfACodeIgnoresItsFlags) {
  const std::pair<int, int> cases[] = {
      {0, 0},    {1, 1},    {9, 1},    {2, 2},    {3, 3},    {11, 3},   {4, 4},    {5, 5},
      {6, 6},    {14, 6},   {38, 6},   {70, 6},   {129, 7},  {137, 7},  {130, 8},  {131, 9},
      {139, 9},  {132, 10}, {133, 11}, {134, 12}, {142, 12}, {166, 12}, {198, 12},
  };
  for (const auto& [code, row] : cases) EXPECT_EQ(ZobristRow(static_cast<uint8_t>(code)), row) << code;
}

TEST(Keys, MovesUpdateTheKeyIncrementally) {
  ResetEngine();
  const PositionKey start = Root().CurrentKey;
  PlayMoves({"g1f3"});
  EXPECT_EQ(Root().CurrentKey, start ^ ZobristTable[5][Sq("g1")] ^ ZobristTable[5][Sq("f3")] ^ ZobristSide);
  // The incrementally kept key and the full key of the new board differ by the
  // empty-square entries of the two squares and the side key.
  EXPECT_EQ(Root().CurrentKey, FullKey(Root()) ^ ZobristTable[0][Sq("g1")] ^ ZobristTable[0][Sq("f3")] ^ ZobristSide);
  PlayMoves({"g8f6", "f3g1", "f6g8"});
  EXPECT_EQ(Root().CurrentKey, start);

  // The same pieces over the same squares in another order give the same key.
  ResetEngine();
  PlayMoves({"g1f3", "b8c6", "b1c3", "e7e5"});
  const PositionKey one = Root().CurrentKey;
  ResetEngine();
  PlayMoves({"b1c3", "e7e5", "g1f3", "b8c6"});
  EXPECT_EQ(Root().CurrentKey, one);
  PlayMoves({"a1b1"});
  EXPECT_NE(Root().CurrentKey, one);

  // A double step keys the pawn on its two squares only, flags or not.
  ResetEngine("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
  const PositionKey before = Root().CurrentKey;
  PlayMoves({"e2e4"});
  EXPECT_EQ(Root().CurrentKey, before ^ ZobristTable[6][Sq("e2")] ^ ZobristTable[6][Sq("e4")] ^ ZobristSide);
}

TEST(Keys, CapturedPiecesStayInTheKey) {
  ResetEngine("4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1");
  PlayMoves({"e4d5"});
  EXPECT_EQ(Root().CurrentKey, FullKey(Root()) ^ ZobristTable[0][Sq("e4")] ^ ZobristTable[12][Sq("d5")] ^ ZobristSide);

  // En passant: the pawn taken stays keyed on its square.
  ResetEngine("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
  const PositionKey start = Root().CurrentKey;
  PlayMoves({"e2e4", "d4e3"});
  EXPECT_EQ(Root().CurrentKey, start ^ ZobristTable[6][Sq("e2")] ^ ZobristTable[6][Sq("e4")] ^
                            ZobristTable[12][Sq("d4")] ^ ZobristTable[12][Sq("e3")]);
}

// The keys are the draws of a 64-bit Mersenne Twister seeded with KeySeed,
// four 16-bit draws a key as Random(65536) makes them: the side key first,
// then row 0 square 1 up to row 12 square 64. The standard's generator is
// defined to the bit, so any library's checks the compiled constants.
TEST(Keys, KeysAreTheFixedDrawsOfTheGenerator) {
  std::mt19937_64 generator(KeySeed);
  const auto key = [&generator] {
    PositionKey k = 0;
    for (int i = 0; i < 4; ++i) k = (k << 16) | (generator() >> 48);
    return k;
  };
  EXPECT_EQ(ZobristSide, key());
  int differ = 0;
  for (int row = 0; row <= 12; ++row)
    for (int square = 1; square <= 64; ++square) differ += ZobristTable[row][square] != key();
  EXPECT_EQ(differ, 0);
  SeedRandom(KeySeed);
  EXPECT_EQ(Random(65536), std::mt19937_64(KeySeed)() >> 48);
}

// The keys must not depend on the standard library the engine is built with:
// the draws are fixed for a seed, and they are the ones this build's library
// would give where that library is the one the engine was first built with.
TEST(Keys, DrawsAreTheSameWithEveryStandardLibrary) {
  SeedRandom(1);
  std::vector<uint32_t> draws;
  for (uint32_t n : {65536u, 65536u, 65536u, 65536u}) draws.push_back(Random(n));
  EXPECT_EQ(draws, (std::vector<uint32_t>{8773, 8939, 29570, 1377}));
  SeedRandom(1);
  draws.clear();
  for (int i = 0; i < 4; ++i) draws.push_back(Random(1000));
  EXPECT_EQ(draws, (std::vector<uint32_t>{133, 136, 451, 21}));
#if defined(__GLIBCXX__)
  // 0 stands for the whole 32-bit range, as n - 1 does for the distribution.
  for (uint32_t n : {1u, 2u, 3u, 7u, 1000u, 65536u, 1000003u, 0x80000001u, 0xFFFFFFFFu, 0u}) {
    SCOPED_TRACE(n);
    std::mt19937_64 generator(12345);
    SeedRandom(12345);
    int differ = 0;
    for (int i = 0; i < 20000; ++i) {
      std::uniform_int_distribution<uint32_t> draw(0, n - 1);
      differ += draw(generator) != Random(n);
    }
    EXPECT_EQ(differ, 0);
  }
#endif
}

// A position keeps its key whatever the table and the engines do: the Hash
// option, the bench and a second engine leave the keys as they are.
TEST(Keys, KeysStayThroughTableChangesBenchAndEngines) {
  ResetEngine();
  const PositionKey side = ZobristSide;
  const PositionKey start = Root().CurrentKey;
  TranspositionTable other;
  ASSERT_TRUE(other.Resize(2));
  const Engine second({.Seed = 99, .Book = BookAtStart::Off});
  {
    CapturedOutput out;
    TestEngine().HandleCommand("bench 1");
  }
  EXPECT_EQ(ZobristSide, side);
  EXPECT_EQ(second.Root.CurrentKey, start);
  EXPECT_EQ(KeyOf(StartFEN), start);
}

// ---------------------------------------------------------------------------
// The table.

TEST(HashTable, SizeFollowsTheOptionTruncated) {
  TranspositionTable table;
  const std::pair<int, int32_t> sizes[] = {{1, 43690}, {2, 87381}, {3, 131072}, {1, 43690}};
  for (const auto& [megabytes, entries] : sizes) {
    ASSERT_TRUE(table.Resize(static_cast<uint16_t>(megabytes)));
    EXPECT_EQ(table.SizeMB(), megabytes);
    EXPECT_EQ(table.EntryCount(), entries) << megabytes;
    // A fresh table is empty.
    int used = 0;
    for (int32_t i = 0; i < table.EntryCount(); ++i) used += table.Entry(i).Depth != 0 || table.Entry(i).Key != 0;
    EXPECT_EQ(used, 0) << megabytes;
  }
}

TEST(HashTable, IndexIsTheAbsoluteSignedRemainder) {
  ResetEngine();
  ASSERT_EQ(Table().EntryCount(), 43690);
  const int64_t n = 43690;
  const std::pair<int64_t, int32_t> cases[] = {
      {0, 0},
      {1, 1},
      {n - 1, 43689},
      {n, 0},
      {2 * n + 5, 5},
      {-1, 1},
      {-(n + 5), 5},
      {INT64_MAX, 32767},
      {INT64_MIN, 32768},
  };
  for (const auto& [key, index] : cases) EXPECT_EQ(Table().HashIndex(static_cast<PositionKey>(key)), index) << key;
}

// The index is computed without a division: it must agree with the signed
// remainder for every key, at the sizes of the Hash option's range and at
// small and power-of-two sizes.
TEST(HashTable, IndexAgreesWithTheRemainderAtEverySize) {
  std::mt19937_64 draw(7);
  const int32_t counts[] = {1, 2, 3, 7, 65536, 65537, 100003, MinHashMB * 1048576 / HashOptionBytesPerEntry,
                           16 * 1048576 / HashOptionBytesPerEntry, MaxHashMB * 1048576 / HashOptionBytesPerEntry};
  TranspositionTable table;
  for (int32_t n : counts) {
    ASSERT_TRUE(table.ResizeToEntries(n)) << n;
    std::vector<int64_t> keys = {0, 1, -1, INT64_MAX, INT64_MIN, INT64_MIN + 1, n, -int64_t{n}, n - 1, 2 * int64_t{n} - 1};
    for (int i = 0; i < 2000; ++i) keys.push_back(static_cast<int64_t>(draw()));
    for (int64_t key : keys) {
      const int64_t remainder = key % n;
      const int32_t expected = static_cast<int32_t>(remainder < 0 ? -remainder : remainder);
      ASSERT_EQ(table.HashIndex(static_cast<PositionKey>(key)), expected) << "key " << key << " entries " << n;
    }
  }
  ResetEngine();
}

TEST(HashTable, ClearEmptiesEveryEntry) {
  ResetEngine();
  const int32_t n = Table().EntryCount();
  for (int32_t i : {0, 1, n / 2, n - 1}) Table().Entry(i) = HashEntry{12345, 9, 77, BoundLower, 1, 2};
  Table().ClearHash();
  for (int32_t i : {0, 1, n / 2, n - 1}) {
    EXPECT_EQ(Table().Entry(i).Key, 0u) << i;
    EXPECT_EQ(Table().Entry(i).Depth, 0) << i;
    EXPECT_EQ(Table().Entry(i).Score, 0) << i;
    EXPECT_EQ(Table().Entry(i).Bound, BoundNone) << i;
    EXPECT_EQ(Table().Entry(i).BestFrom, 0) << i;
  }
}

class StoreProbe : public ::testing::Test {
 protected:
  void SetUp() override { ResetEngine(); }
  const PositionKey key = 123456789;
  const PositionKey rival = 123456789 + 43690;  // same entry, another position
};

TEST_F(StoreProbe, ProbeHitsOnlyTheSameKeyInAFilledEntry) {
  Root().CurrentKey = key;
  EXPECT_EQ(Table().ProbeHash(Root().CurrentKey), nullptr);
  Table().StoreHash(Root().CurrentKey, 5, 100, BoundLower, 12, 28);
  const HashEntry* hit = Table().ProbeHash(Root().CurrentKey);
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit, &Table().Entry(Table().HashIndex(key)));
  EXPECT_EQ(hit->Key, key);
  EXPECT_EQ(hit->Depth, 5);
  EXPECT_EQ(hit->Score, 100);
  EXPECT_EQ(hit->Bound, BoundLower);
  EXPECT_EQ(hit->BestFrom, 12);
  EXPECT_EQ(hit->BestTo, 28);

  Root().CurrentKey = rival;
  EXPECT_EQ(Table().ProbeHash(Root().CurrentKey), nullptr);

  // A matching key in an entry of depth 0 is no hit.
  Root().CurrentKey = key;
  Table().Entry(Table().HashIndex(key)).Depth = 0;
  EXPECT_EQ(Table().ProbeHash(Root().CurrentKey), nullptr);

  // Negative keys (read as signed) are found where they are stored.
  Root().CurrentKey = static_cast<PositionKey>(-777);
  Table().StoreHash(Root().CurrentKey, 1, -5, BoundUpper, 0, 0);
  ASSERT_NE(Table().ProbeHash(Root().CurrentKey), nullptr);
  EXPECT_EQ(Table().ProbeHash(Root().CurrentKey), &Table().Entry(777));

  Table().StoreHash(Root().CurrentKey, 1, 9, BoundExact, 0, 0);
  Table().ClearHash();
  EXPECT_EQ(Table().ProbeHash(Root().CurrentKey), nullptr);
}

TEST_F(StoreProbe, ADrawScoreIsNeverStored) {
  Root().CurrentKey = key;
  Table().StoreHash(Root().CurrentKey, 5, 0, BoundExact, 12, 28);
  EXPECT_EQ(Table().ProbeHash(Root().CurrentKey), nullptr);
  Table().StoreHash(Root().CurrentKey, 3, 40, BoundExact, 12, 28);
  Table().StoreHash(Root().CurrentKey, 9, 0, BoundExact, 1, 2);
  ASSERT_NE(Table().ProbeHash(Root().CurrentKey), nullptr);
  EXPECT_EQ(Table().ProbeHash(Root().CurrentKey)->Depth, 3);
  EXPECT_EQ(Table().ProbeHash(Root().CurrentKey)->Score, 40);
}

TEST_F(StoreProbe, DeeperResultsReplaceShallowerOnesOfAnyPosition) {
  Root().CurrentKey = key;
  Table().StoreHash(Root().CurrentKey, 5, 100, BoundLower, 12, 28);
  HashEntry& entry = Table().Entry(Table().HashIndex(key));

  Root().CurrentKey = rival;
  Table().StoreHash(Root().CurrentKey, 3, 200, BoundExact, 1, 2);  // shallower: dropped, though the entry is another position's
  EXPECT_EQ(entry.Key, key);
  EXPECT_EQ(entry.Score, 100);
  EXPECT_EQ(Table().ProbeHash(Root().CurrentKey), nullptr);

  Table().StoreHash(Root().CurrentKey, 5, 200, BoundUpper, 1, 2);  // equal depth replaces
  EXPECT_EQ(entry.Key, rival);
  EXPECT_EQ(entry.Score, 200);
  EXPECT_EQ(entry.Bound, BoundUpper);

  Root().CurrentKey = key;
  Table().StoreHash(Root().CurrentKey, 6, 300, BoundExact, 3, 4);  // deeper replaces
  EXPECT_EQ(entry.Key, key);
  EXPECT_EQ(entry.Depth, 6);
  EXPECT_EQ(entry.Score, 300);
  Table().StoreHash(Root().CurrentKey, 4, 400, BoundExact, 3, 4);  // the same position, shallower: dropped
  EXPECT_EQ(entry.Depth, 6);
  EXPECT_EQ(entry.Score, 300);
}

// ---------------------------------------------------------------------------
// StoreLine.

Line MakeLine(const std::vector<std::string>& texts, std::vector<PositionKey>& keys) {
  PositionSnapshot snapshot;
  Root().TakeSnapshot(snapshot);
  Line line{};
  keys.clear();
  for (const std::string& text : texts) {
    keys.push_back(Root().CurrentKey);
    line.Moves[line.Length++] = FindMove(text);
    PlayMoves({text});
  }
  keys.push_back(Root().CurrentKey);
  Root().RestoreSnapshot(snapshot);
  return line;
}

// StoreLine plays the line on the board: it must leave the position as it was.
void StoreLineAndRestore(uint8_t depth, int32_t score, const Line& line) {
  PositionSnapshot before;
  Root().TakeSnapshot(before);
  StoreLine(Table(), Root(), depth, score, line);
  PositionSnapshot after;
  Root().TakeSnapshot(after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "StoreLine left the position changed";
}

TEST(StoreLine, WritesExactEntriesDownTheLineUntilDepthRunsOut) {
  ResetEngine();
  std::vector<PositionKey> keys;
  const std::vector<std::string> texts = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4"};
  const Line line = MakeLine(texts, keys);
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = 0; j < i; ++j) ASSERT_NE(Table().HashIndex(keys[i]), Table().HashIndex(keys[j])) << "fixture keys collide";

  // Deeper entries of these positions are overwritten all the same.
  for (int i = 0; i < 2; ++i) Table().Entry(Table().HashIndex(keys[i])) = HashEntry{keys[i], 30, 5, BoundLower, 1, 1};
  StoreLineAndRestore(4, 19800, line);
  for (int i = 0; i < 4; ++i) {
    const HashEntry& e = Table().Entry(Table().HashIndex(keys[i]));
    EXPECT_EQ(e.Key, keys[i]) << i;
    EXPECT_EQ(e.Depth, 4 - i) << i;
    // No clamp; a mate is kept as its distance from the position written.
    EXPECT_EQ(e.Score, i % 2 ? -19800 - i : 19800 + i) << i;
    EXPECT_EQ(e.Bound, BoundExact) << i;
    EXPECT_EQ(e.BestFrom, Sq(texts[i].substr(0, 2))) << i;
    EXPECT_EQ(e.BestTo, Sq(texts[i].substr(2, 2))) << i;
  }
  for (size_t i = 4; i < keys.size(); ++i) EXPECT_EQ(Table().Entry(Table().HashIndex(keys[i])).Depth, 0) << i;

  // A short line stops at its end.
  Table().ClearHash();
  Line shortLine = line;
  shortLine.Length = 2;
  StoreLineAndRestore(6, -25, shortLine);
  EXPECT_EQ(Table().Entry(Table().HashIndex(keys[0])).Depth, 6);
  EXPECT_EQ(Table().Entry(Table().HashIndex(keys[0])).Score, -25);
  EXPECT_EQ(Table().Entry(Table().HashIndex(keys[1])).Depth, 5);
  EXPECT_EQ(Table().Entry(Table().HashIndex(keys[1])).Score, 25);
  for (size_t i = 2; i < keys.size(); ++i) EXPECT_EQ(Table().Entry(Table().HashIndex(keys[i])).Depth, 0) << i;
}

TEST(StoreLine, APositionWithTheRootKeyKeepsTheRootEntry) {
  ResetEngine();
  std::vector<PositionKey> keys;
  const Line line = MakeLine({"g1f3", "g8f6", "f3g1", "f6g8", "e2e4"}, keys);
  ASSERT_EQ(keys[4], keys[0]);
  StoreLineAndRestore(6, 10, line);
  const HashEntry& root = Table().Entry(Table().HashIndex(keys[0]));
  EXPECT_EQ(root.Key, keys[0]);
  EXPECT_EQ(root.Depth, 6);
  EXPECT_EQ(root.Score, 10);
  EXPECT_EQ(root.BestFrom, Sq("g1"));
  EXPECT_EQ(root.BestTo, Sq("f3"));
  EXPECT_EQ(Table().Entry(Table().HashIndex(keys[3])).Depth, 3);
  EXPECT_EQ(Table().Entry(Table().HashIndex(keys[5])).Depth, 0);  // depth ran out after the fifth move
}

}  // namespace
