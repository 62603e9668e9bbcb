// Move ordering: the score of every kind of move and the exact order the sort
// leaves, which the search's node counts depend on.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Hash.h"
#include "Main.h"
#include "History.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Think/Think.h"

namespace {

uint8_t Sq(const std::string& name) { return static_cast<uint8_t>((name[1] - '1') * 8 + (name[0] - 'a') + 1); }

struct Ordered {
  std::string text;
  int32_t score;
};

// The moves of side in the order OrderMoves gives with the killers of history
// at ply, with their scores.
std::vector<Ordered> Order(const HistoryTable& H, int side, int ply = 0, HashMove hashMove = {}) {
  MoveList list;
  GenerateMoves(Root(), side, AllMoves, list);
  MoveOrder order;
  OrderMoves(Root(), list, side, H.KillersAt(ply), hashMove, order);
  std::vector<Ordered> result;
  for (int k = 0; k < list.Count; ++k) {
    EXPECT_GE(order.Index[k], 0);
    EXPECT_LT(order.Index[k], list.Count);
    result.push_back({MoveText(list.Moves[order.Index[k]], true), order.Score[k]});
  }
  return result;
}

std::vector<std::string> Texts(const std::vector<Ordered>& ordered) {
  std::vector<std::string> texts;
  for (const Ordered& o : ordered) texts.push_back(o.text);
  return texts;
}

int32_t ScoreOf(const std::vector<Ordered>& ordered, const std::string& text) {
  for (const Ordered& o : ordered)
    if (o.text == text) return o.score;
  ADD_FAILURE() << "no move " << text;
  return 0;
}

// A FEN of the given pieces (square, letter), white to move, no rights.
std::string FenOf(const std::vector<std::pair<std::string, char>>& pieces, char side = 'w') {
  char board[8][8] = {};
  for (const auto& [square, letter] : pieces) board[square[1] - '1'][square[0] - 'a'] = letter;
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      if (board[rank][file] == 0) {
        ++empty;
        continue;
      }
      if (empty) fen += std::to_string(empty);
      empty = 0;
      fen += board[rank][file];
    }
    if (empty) fen += std::to_string(empty);
    if (rank) fen += '/';
  }
  return fen + ' ' + side + " - - 0 1";
}

class Ordering : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngine();
    H.ClearHistory();
  }

  HistoryTable H;  // the killers ordering reads, as a search clears them
};

TEST_F(Ordering, EmptyListLeavesTheOrderAsItWas) {
  MoveList list{};
  list.Count = 0;
  MoveOrder order;
  for (int k = 0; k < MaxMoves; ++k) {
    order.Index[k] = 1000 + k;
    order.Score[k] = -k;
  }
  OrderMoves(Root(), list, White, H.KillersAt(0), {}, order);
  for (int k = 0; k < MaxMoves; ++k) {
    ASSERT_EQ(order.Index[k], 1000 + k);
    ASSERT_EQ(order.Score[k], -k);
  }
}

TEST_F(Ordering, StartPositionQuietMovesByTableGainInTheSortsOwnOrder) {
  const std::vector<std::string> expected = {"e2e4", "d2d4", "b1c3", "g1f3", "d2d3", "e2e3", "c2c4",
                                             "f2f4", "a2a4", "h2h4", "f2f3", "b2b4", "c2c3", "g2g4",
                                             "g2g3", "h2h3", "b2b3", "a2a3", "g1h3", "b1a3"};
  const std::vector<int32_t> scores = {1772, 1772, 1784, 1784, 1785, 1785, 1796, 1796, 1798, 1798,
                                       1798, 1798, 1798, 1798, 1799, 1799, 1799, 1799, 1801, 1801};
  const auto ordered = Order(H, White);
  EXPECT_EQ(Texts(ordered), expected);
  std::vector<int32_t> got;
  for (const Ordered& o : ordered) got.push_back(o.score);
  EXPECT_EQ(got, scores);
}

TEST_F(Ordering, BlackUsesTheMirroredTables) {
  ResetEngine("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  const std::vector<std::string> expected = {"e7e5", "d7d5", "b8c6", "g8f6", "d7d6", "e7e6", "c7c5",
                                             "f7f5", "a7a5", "h7h5", "f7f6", "b7b5", "c7c6", "g7g5",
                                             "g7g6", "h7h6", "b7b6", "a7a6", "g8h6", "b8a6"};
  EXPECT_EQ(Texts(Order(H, Black)), expected);
}

TEST_F(Ordering, KingTableFollowsTheEnemyQueenSlot) {
  struct Case {
    const char* fen;
    int side;
    const char* move;
    int32_t score;
  };
  // Middlegame table: e1 -20, e2 -40; endgame table: e1 9, e2 12 (mirrored for black).
  const std::vector<Case> cases = {
      {"3qk3/8/8/8/8/8/8/4K3 w - - 0 1", White, "e1e2", 1820},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", White, "e1e2", 1797},
      {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", Black, "e8e7", 1820},
      {"4k3/8/8/8/8/8/8/4K3 b - - 0 1", Black, "e8e7", 1797},
      // The own queen does not matter.
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", White, "e1e2", 1797},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    ResetEngine(c.fen);
    EXPECT_EQ(ScoreOf(Order(H, c.side), c.move), c.score);
  }
}

TEST_F(Ordering, CapturesByVictimThenAttackerAndRecapturesEarlier) {
  // The victim stands on e5; each attacker reaches it from its own square.
  struct Attacker {
    char letter;
    const char* square;
    std::vector<int32_t> scores;  // victim queen, rook, bishop, knight, pawn
  };
  const std::vector<Attacker> attackers = {
      {'P', "d4", {-5300, -4000, -2900, -2000, -900}},
      {'N', "f3", {-5100, -3800, -2700, -1800, -700}},
      {'B', "c3", {-5100, -3800, -2700, -1800, -700}},
      {'R', "e1", {-4900, -3600, -2500, -1600, -500}},
      {'Q', "d4", {-4500, -3200, -2100, -1200, -100}},
      {'K', "d4", {14600, 15900, 17000, 17900, 19000}},
  };
  const std::string victims = "qrbnp";
  for (const Attacker& a : attackers) {
    for (size_t v = 0; v < victims.size(); ++v) {
      std::vector<std::pair<std::string, char>> pieces = {{a.square, a.letter}, {"e5", victims[v]}, {"h8", 'k'}};
      if (a.letter != 'K') pieces.push_back({"h1", 'K'});
      const std::string fen = FenOf(pieces);
      const std::string capture = std::string(a.square) + "e5";
      SCOPED_TRACE(fen + " " + capture);
      ResetEngine(fen);
      Root().LastMove = Move{};
      EXPECT_EQ(ScoreOf(Order(H, White), capture), a.scores[v]);
      Root().LastMove = Move{Sq("e7"), Sq("e5"), Quiet, 0, 0, 0};  // the victim has just arrived
      EXPECT_EQ(ScoreOf(Order(H, White), capture), a.scores[v] - 900) << "recapture";
    }
  }
}

TEST_F(Ordering, EnPassantAndPromotions) {
  ResetEngine("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1");
  EXPECT_EQ(ScoreOf(Order(H, White), "e5d6"), -900);
  // The double step ended on d5, not on the square the capture goes to.
  Root().LastMove = Move{Sq("d7"), Sq("d5"), DoublePush, 142, 0, 0};
  EXPECT_EQ(ScoreOf(Order(H, White), "e5d6"), -900);

  ResetEngine("2r4k/3P4/8/8/8/8/8/K7 w - - 0 1");
  Root().LastMove = Move{};
  const std::map<std::string, int32_t> expected = {
      {"d7d8q", -5300}, {"d7d8r", -4000}, {"d7d8b", -2900}, {"d7d8n", -2000},
      {"d7c8q", -5800}, {"d7c8r", -4500}, {"d7c8b", -3400}, {"d7c8n", -2500},
  };
  const auto ordered = Order(H, White);
  for (const auto& [move, score] : expected) EXPECT_EQ(ScoreOf(ordered, move), score) << move;
  const auto texts = Texts(ordered);
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
            (std::vector<std::string>{"d7c8q", "d7d8q", "d7c8r", "d7d8r"}));
}

TEST_F(Ordering, HashMoveOnPromotionSquaresPutsAllFourFirstQueenToKnight) {
  ResetEngine("2r4k/3P4/8/8/8/8/8/K7 w - - 0 1");
  const auto ordered = Order(H, White, 0, {Sq("d7"), Sq("d8")});
  const auto texts = Texts(ordered);
  ASSERT_GE(texts.size(), 5u);
  const std::vector<std::string> first(texts.begin(), texts.begin() + 5);
  EXPECT_EQ(first, (std::vector<std::string>{"d7d8q", "d7d8r", "d7d8b", "d7d8n", "d7c8q"}));
  EXPECT_EQ(ordered[0].score, -11698);
  EXPECT_EQ(ordered[3].score, -11695);
}

TEST_F(Ordering, HashMoveThenKillersByTheirSquaresOfTheirOwnPly) {
  // The knight's Piece byte is its board code 5.
  H.Killers[2] = KillerPair{{Sq("g1"), Sq("f3")}, {Sq("a2"), Sq("a3")}};
  H.Killers[3] = KillerPair{{Sq("h2"), Sq("h3")}, {0, 0}};
  auto ordered = Order(H, White, 2, {Sq("g1"), Sq("f3")});
  EXPECT_EQ(ordered[0].text, "g1f3");
  EXPECT_EQ(ordered[0].score, 5 - 11700);
  EXPECT_EQ(ordered[1].text, "a2a3");
  EXPECT_EQ(ordered[1].score, 0);
  EXPECT_EQ(ScoreOf(ordered, "h2h3"), 1799) << "a killer of another ply";

  ordered = Order(H, White, 3, {Sq("g1"), Sq("f3")});
  EXPECT_EQ(ordered[1].text, "h2h3");
  EXPECT_EQ(ScoreOf(ordered, "a2a3"), 1799);
}

TEST_F(Ordering, ACaptureOnAKillersSquaresStaysACapture) {
  ResetEngine(FenOf({{"d4", 'P'}, {"e5", 'p'}, {"h1", 'K'}, {"h8", 'k'}}));
  H.Killers[0] = KillerPair{{Sq("d4"), Sq("e5")}, {Sq("h1"), Sq("g1")}};
  const auto ordered = Order(H, White);
  EXPECT_EQ(ordered[0].text, "d4e5");
  EXPECT_EQ(ordered[0].score, -900);
  EXPECT_EQ(ordered[1].text, "h1g1");
  EXPECT_EQ(ordered[1].score, 0);
}

TEST_F(Ordering, KingCapturesComeAfterEveryQuietMove) {
  ResetEngine("4k3/8/8/8/8/8/5n2/4K2R w K - 0 1");
  const auto ordered = Order(H, White);
  ASSERT_FALSE(ordered.empty());
  EXPECT_EQ(ordered.back().text, "e1f2");
  EXPECT_EQ(ordered.back().score, 17900);
  EXPECT_LT(ScoreOf(ordered, "e1g1"), 17900) << "castling is a quiet move";
  for (size_t k = 1; k < ordered.size(); ++k) EXPECT_LE(ordered[k - 1].score, ordered[k].score);
}

TEST(OrderSort, SortsPairsAscendingInTheProceduresOrder) {
  // Equal scores come out in the order this quicksort leaves them, not stably.
  MoveOrder order;
  const std::vector<int32_t> scores = {5, 3, 5, 1, 3, 5, 0};
  for (size_t k = 0; k < scores.size(); ++k) {
    order.Index[k] = static_cast<int32_t>(k);
    order.Score[k] = scores[k];
  }
  SortMoveOrder(order, 0, static_cast<int>(scores.size()) - 1);
  std::vector<int32_t> index, sorted;
  for (size_t k = 0; k < scores.size(); ++k) {
    index.push_back(order.Index[k]);
    sorted.push_back(order.Score[k]);
  }
  EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 3, 3, 5, 5, 5}));
  EXPECT_EQ(index, (std::vector<int32_t>{6, 3, 4, 1, 0, 5, 2}));
}

}  // namespace

namespace {

TEST(OrderSort, ReadingInOrderSortsLikeTheWholeSort) {
  // The search sorts only as far as it reads; the order must be the full sort's
  // for every length and pattern of ties, including reads that stop early.
  // Lists past 64 moves sort their longer ranges another way than the rest;
  // the last trials fill the list, where the block reads run past its end.
  std::mt19937 random(12345);
  for (int trial = 0; trial < 6090; ++trial) {
    const int count = trial < 6000 ? 1 + trial % 100 : MaxMoves - trial % 3;
    // Few distinct scores: many ties; many: nearly none.
    const int spread = trial % 2 ? 1 + trial % 7 : 1000;
    MoveOrder whole{};
    for (int k = 0; k < count; ++k) {
      whole.Index[k] = k;
      whole.Score[k] = static_cast<int32_t>(random() % spread) - 3;
    }
    MoveOrder lazy = whole;
    lazy.PendingCount = 0;
    if (count >= 2) lazy.Pending[lazy.PendingCount++] = {0, static_cast<uint8_t>(count - 1)};
    SortMoveOrder(whole, 0, count - 1);
    const int reads = trial % 3 == 0 ? 1 + trial % count : count;
    for (int k = 0; k < reads; ++k) ASSERT_EQ(NextInOrder(lazy, k), whole.Index[k]) << "trial " << trial << " k " << k;
  }
}

TEST(OrderSort, ShortRangesSortAloneWherever) {
  // A pending range of two to five positions, anywhere up to the list's last
  // place, sorts as the whole sort does and leaves every place around it as it
  // was.
  std::mt19937 random(777);
  for (int length = 2; length <= 5; ++length)
    for (int left = 0; left + length <= MaxMoves; left += left < 16 || left > MaxMoves - 16 ? 1 : 37)
      for (int trial = 0; trial < 40; ++trial) {
        MoveOrder lazy{};
        for (size_t k = 0; k < std::size(lazy.Index); ++k) lazy.Index[k] = static_cast<int32_t>(5000 + k);
        for (int32_t& score : lazy.Score) score = static_cast<int32_t>(random() % 7) - 3;
        for (int k = 0; k < length; ++k) {
          lazy.Index[left + k] = k;
          lazy.Score[left + k] = static_cast<int32_t>(random() % (trial % 2 ? 3 : 1000));
        }
        MoveOrder whole = lazy;
        SortMoveOrder(whole, left, left + length - 1);
        lazy.PendingCount = 1;
        lazy.Pending[0] = {static_cast<uint8_t>(left), static_cast<uint8_t>(left + length - 1)};
        ASSERT_EQ(NextInOrder(lazy, left), whole.Index[left]) << length << " at " << left;
        ASSERT_EQ(lazy.PendingCount, 0);
        for (size_t k = 0; k < std::size(lazy.Index); ++k) ASSERT_EQ(lazy.Index[k], whole.Index[k]) << length << " at " << left;
        for (size_t k = 0; k < std::size(lazy.Score); ++k) ASSERT_EQ(lazy.Score[k], whole.Score[k]) << length << " at " << left;
      }
}

TEST_F(Ordering, ScoredMovesReadInOrderMatchTheSortedOrder) {
  ResetEngine("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  MoveList list;
  GenerateMoves(Root(), White, AllMoves, list);
  MoveOrder sorted, lazy;
  OrderMoves(Root(), list, White, H.KillersAt(0), {}, sorted);
  ScoreMoves(Root(), list, White, H.KillersAt(0), {}, lazy);
  for (int k = 0; k < list.Count; ++k) EXPECT_EQ(NextInOrder(lazy, k), sorted.Index[k]) << k;
}

}  // namespace

namespace {

struct FirstMoveCounts {
  int positions = 0;
  int byHashMove = 0;
  int byCapture = 0;
};

// At every position of the legal tree to depth, and for hash moves of every
// kind (none, each listed move, a square pair no move has), the move
// FirstInOrder names must be the one the whole sorted list puts first.
void ExpectFirstMatchesSort(const HistoryTable& H, int side, int depth, FirstMoveCounts& counts) {
  MoveList list;
  GenerateMoves(Root(), side, AllMoves, list);
  // Every third move of every piece, also those past the list's cut.
  std::vector<std::pair<int, int>> hashMoves = {{0, 0}, {1, 64}};
  for (int slot = 1; slot <= SlotCount; ++slot) {
    if (Root().PieceLists[side][slot].Type == NoPiece) continue;
    Move moves[MaxPieceMoves];
    const int count = GeneratePieceMoves(Root(), side, Root().PieceLists[side][slot].Square, moves);
    for (int i = slot % 3; i < count; i += 3) hashMoves.push_back({moves[i].From, moves[i].To});
  }
  for (const auto& [from, to] : hashMoves) {
    const HashMove hashMove{static_cast<uint8_t>(from), static_cast<uint8_t>(to)};
    MoveOrder order;
    OrderMoves(Root(), list, side, H.KillersAt(3), hashMove, order);
    MoveList scratch;
    Move first{};
    ++counts.positions;
    if (!FirstInOrder(Root(), side, hashMove, scratch, first)) continue;
    ASSERT_GT(list.Count, 0);
    const Move& sorted = list.Moves[order.Index[0]];
    ASSERT_EQ(std::memcmp(&first, &sorted, sizeof first), 0)
        << PositionFEN(Root()) << " hash " << from << "-" << to << ": " << MoveText(first, true) << " against "
        << MoveText(sorted, true);
    ++(first.From == from && first.To == to ? counts.byHashMove : counts.byCapture);
  }
  if (depth <= 1) return;
  ForEachLegalMove(side, [&](const Move&) { ExpectFirstMatchesSort(H, 1 - side, depth - 1, counts); });
}

// The roots of the move trees the ordering tests walk: castling, en passant,
// promotions, a list longer than the list holds, a king that can be taken.
const std::vector<std::string> TreeRoots = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "QQQQQQQk/QQQQQQQ1/8/8/8/8/8/7K w - - 0 1",  // more moves than the list holds
    "r3k3/8/8/8/8/2n5/4R3/4K2R w K - 0 1",        // the enemy king can be taken
};

TEST_F(Ordering, FirstInOrderNamesTheSortedListsFirstMove) {
  FirstMoveCounts counts;
  for (const std::string& fen : TreeRoots) {
    SCOPED_TRACE(fen);
    ResetEngine(fen);
    // Two killers at the ply used, so that quiet moves tie at 0.
    H.StoreKiller(Move{Sq("e2"), Sq("e4"), Quiet, Pawn, 0, 0}, 3);
    H.StoreKiller(Move{Sq("f3"), Sq("g5"), Quiet, Knight, 0, 0}, 3);
    ExpectFirstMatchesSort(H, Root().Side, 3, counts);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(counts.byHashMove, 1000);
  EXPECT_GT(counts.byCapture, 1000);
  EXPECT_GT(counts.positions, counts.byHashMove + counts.byCapture);
}

// Quiescence scores its captures-only lists with ScoreTacticalMoves: at every
// position of the legal tree to depth, with the last move played as LastMove
// (recaptures) and killers stored on capture squares, it must give what
// ScoreMoves gives with no hash move.
void ExpectTacticalScoresMatch(const HistoryTable& H, int side, int depth, int& lists) {
  MoveList captures;
  GenerateMoves(Root(), side, TacticalOnly, captures);
  MoveOrder general, tactical;
  ScoreMoves(Root(), captures, side, H.KillersAt(3), {}, general);
  ScoreTacticalMoves(Root(), captures, tactical);
  ++lists;
  ASSERT_EQ(tactical.PendingCount, general.PendingCount) << PositionFEN(Root());
  for (int i = 0; i < general.PendingCount; ++i) {
    ASSERT_EQ(tactical.Pending[i].Left, general.Pending[i].Left) << PositionFEN(Root());
    ASSERT_EQ(tactical.Pending[i].Right, general.Pending[i].Right) << PositionFEN(Root());
  }
  for (int k = 0; k < captures.Count; ++k) {
    ASSERT_EQ(tactical.Index[k], general.Index[k]) << PositionFEN(Root());
    ASSERT_EQ(tactical.Score[k], general.Score[k]) << PositionFEN(Root()) << " " << MoveText(captures.Moves[k], true);
  }
  if (depth <= 1) return;
  ForEachLegalMove(side, [&](const Move&) { ExpectTacticalScoresMatch(H, 1 - side, depth - 1, lists); });
}

TEST_F(Ordering, QuiescenceScoresItsCapturesAsTheGeneralScoringDoes) {
  int lists = 0;
  for (const std::string& fen : TreeRoots) {
    SCOPED_TRACE(fen);
    ResetEngine(fen);
    H.StoreKiller(Move{Sq("d5"), Sq("e6"), Quiet, Pawn, 0, 0}, 3);
    H.StoreKiller(Move{Sq("b7"), Sq("a8"), Quiet, Pawn, 0, 0}, 3);
    ExpectTacticalScoresMatch(H, Root().Side, 3, lists);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(lists, 3000);
}

}  // namespace
