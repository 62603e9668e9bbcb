// Evaluate: hand-computed scores of small positions, the slot-role rules that
// a FEN alone cannot show, and colour-flip symmetry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Eval.h"
#include "TestUtil.h"
#include "Vars/Vars.h"

namespace {

struct ScoreCase {
  const char* what;
  const char* fen;
  int32_t white;  // Evaluate(White); Evaluate(Black) must be its negation
};

void ExpectScores(const std::vector<ScoreCase>& cases) {
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
    ResetEngine(c.fen);
    EXPECT_EQ(Evaluate(Root(), White), c.white);
    EXPECT_EQ(Evaluate(Root(), Black), -c.white);
  }
}

int32_t WhiteScore(const std::string& fen) {
  ResetEngine(fen);
  return Evaluate(Root(), White);
}

// The same position seen from the other side: ranks mirrored, colours swapped.
std::string FlipColours(const std::string& fen) {
  std::istringstream in(fen);
  std::string placement, side, castling, ep, half, full;
  in >> placement >> side >> castling >> ep >> half >> full;

  std::vector<std::string> ranks;
  std::stringstream rankText(placement);
  for (std::string rank; std::getline(rankText, rank, '/');) ranks.push_back(rank);
  std::reverse(ranks.begin(), ranks.end());

  auto swapCase = [](char c) {
    return std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                        : static_cast<char>(std::toupper(c));
  };
  std::string flipped;
  for (const std::string& rank : ranks) {
    if (!flipped.empty()) flipped += '/';
    for (char c : rank) flipped += std::isalpha(static_cast<unsigned char>(c)) ? swapCase(c) : c;
  }

  std::string rights;
  if (castling == "-") {
    rights = "-";
  } else {
    for (char c : castling)
      if (std::islower(static_cast<unsigned char>(c))) rights += swapCase(c);
    for (char c : castling)
      if (std::isupper(static_cast<unsigned char>(c))) rights += swapCase(c);
  }
  if (ep != "-") ep[1] = ep[1] == '3' ? '6' : '3';

  return flipped + (side == "w" ? " b " : " w ") + rights + " " + ep + " " + half + " " + full;
}

}  // namespace

TEST(Eval, MaterialTablesAndKings) {
  ExpectScores({
      {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
      {"bare kings on e1, e8", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
      {"bare kings: distance terms cancel, end tables differ", "4k3/8/8/8/4K3/8/8/8 w - - 0 1", 9},
      {"KQK, bare king in the light corner", "k7/8/8/8/8/8/8/3QK3 w - - 0 1", 2037},
      {"KQK, bare king reads its middle-game table", "8/8/8/8/8/8/8/k2QK3 w - - 0 1", 2132},
      {"KPK: passed, isolated, distance", "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 201},
  });
}

TEST(Eval, EndgameRules) {
  ExpectScores({
      {"KRK", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1620},
      {"KR v KB divided by ten", "2b1k3/8/8/8/8/8/8/R3K3 w - - 0 1", 22},
      {"KB v KR truncates toward zero", "r3k3/8/8/8/8/8/8/2B1K3 w - - 0 1", -22},
      {"KBN v KN divided by ten", "4k1n1/8/8/8/8/2NB4/8/4K3 w - - 0 1", 32},
      {"KBN light bishop, king in light corner", "k7/8/8/8/8/2NB4/8/4K3 w - - 0 1", 1841},
      {"KBN light bishop, king in dark corner", "7k/8/8/8/8/2NB4/8/4K3 w - - 0 1", 1691},
      {"KBN dark bishop, king in dark corner", "7k/8/8/8/8/2N1B3/8/4K3 w - - 0 1", 1851},
      {"KBB v K", "4k3/8/8/8/8/3BB3/8/4K3 w - - 0 1", 1740},
      {"KN v K", "4k3/8/8/8/8/2N5/8/4K3 w - - 0 1", 0},
      {"KB v K", "4k3/8/8/8/8/3B4/8/4K3 w - - 0 1", 0},
      {"KNN v K", "4k3/8/8/8/8/2N1N3/8/4K3 w - - 0 1", 0},
      {"K v KN", "4k3/8/2n5/8/8/8/8/4K3 w - - 0 1", 0},
      {"K v KNN", "1n2k1n1/8/8/8/8/8/8/4K3 w - - 0 1", 0},
      {"KB v KN", "4k3/8/2n5/8/8/3B4/8/4K3 w - - 0 1", 0},
      {"KR v KR", "r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0},
  });
}

TEST(Eval, PawnStructure) {
  ExpectScores({
      {"one isolated pawn", "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 201},
      {"two on a file: 16 doubled, 12 isolated each", "4k3/8/8/8/4P3/4P3/8/4K3 w - - 0 1", 273},
      {"three on a file: 48 doubled", "4k3/8/8/8/4P3/4P3/4P3/4K3 w - - 0 1", 314},
      {"a-pawn alone is isolated", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 168},
      {"a- and b-pawn support each other", "4k3/8/8/8/8/8/PP6/4K3 w - - 0 1", 293},
      {"g- and h-pawn support each other", "4k3/8/8/8/8/8/6PP/4K3 w - - 0 1", 293},
      {"e5 stopped by d6, d6 stopped by e5", "4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1", 15},
      {"e5 and d5 side by side are both passed", "4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", 22},
      {"a pawn in front on the same file stops nothing", "4k3/8/4p3/3pP3/8/8/8/4K3 w - - 0 1", -110},
      {"only the front pawn of a file counts", "4k3/8/3p4/4P3/8/3p4/8/4K3 w - - 0 1", -97},
  });
}

// The pawn-structure rules file by file, as plainly as they read: counts and
// front ranks per file, then the doubled, isolated and passed terms.
int32_t PawnStructureByFiles(uint64_t white, uint64_t black) {
  int count[2][10] = {};
  int front[2][10] = {};
  for (int square = 1; square <= 64; ++square)
    for (int colour = 0; colour < 2; ++colour)
      if ((colour == White ? white : black) >> (square - 1) & 1) {
        const int f = (square - 1) % 8 + 1;
        const int r = (square - 1) / 8 + 1;
        if (count[colour][f]++ == 0 || (colour == White ? r > front[colour][f] : r < front[colour][f]))
          front[colour][f] = r;
      }
  const int bonus[9] = {0, 0, 10, 20, 30, 50, 70, 100, 0};
  int32_t score = 0;
  for (int f = 1; f <= 8; ++f)
    for (int colour = 0; colour < 2; ++colour) {
      const int sign = colour == White ? 1 : -1;
      const int d = count[colour][f];
      if (d > 1) score -= sign * 8 * d * (d - 1);
      if (d > 0 && count[colour][f - 1] == 0 && count[colour][f + 1] == 0) score -= sign * 12 * d;
      if (d == 0) continue;
      const int r = front[colour][f];
      bool stopped = false;
      for (int g : {f - 1, f + 1}) {
        const int enemy = 1 - colour;
        if (count[enemy][g] > 0 && (colour == White ? front[enemy][g] > r : front[enemy][g] < r)) stopped = true;
      }
      if (!stopped) score += sign * bonus[colour == White ? r : 9 - r];
    }
  return score;
}

TEST(Eval, PawnStructureFromBitsMatchesTheRulesFileByFile) {
  // Random placements, sparse and crowded, with pawns on every rank (a set-up
  // position may put them on the first and last).
  std::mt19937_64 random(2026);
  for (int trial = 0; trial < 20000; ++trial) {
    const int density = 1 + trial % 4;
    uint64_t white = random(), black = random();
    for (int i = 1; i < density; ++i) {
      white &= random();
      black &= random();
    }
    black &= ~white;
    ASSERT_EQ(PawnStructure(white, black), PawnStructureByFiles(white, black))
        << std::hex << "white " << white << " black " << black;
  }
  EXPECT_EQ(PawnStructure(0, 0), 0);
}

// One cache kept through the positions two plies from these, whose pawn
// placements meet in its entries and push one another out, gives every
// position the score that a cache of its own gives it.
TEST(Eval, PawnCacheChangesNoScore) {
  PawnCacheTable cache;
  std::set<std::pair<uint64_t, uint64_t>> placements;
  for (const char* fen : {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
                          "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
                          "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                          "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"}) {
    SCOPED_TRACE(fen);
    ResetEngine(fen);
    ForEachLegalMove(Root().Side, [&](const Move&) {
      ForEachLegalMove(Root().Side, [&](const Move& move) {
        placements.emplace(Root().Terms.Bits[White][PawnBits], Root().Terms.Bits[Black][PawnBits]);
        for (int side : {White, Black})
          ASSERT_EQ(Evaluate(Root(), side, cache), Evaluate(Root(), side)) << MoveText(move, true);
      });
    });
  }
  // More placements than entries kept: some met in an entry.
  const auto kept = std::count_if(std::begin(cache.Entries), std::end(cache.Entries),
                                  [](const PawnEntry& entry) { return entry.White != ~uint64_t{0}; });
  EXPECT_GT(placements.size(), static_cast<size_t>(kept));
}

// The rook needs the seventh rank and the enemy king on its back rank; a
// black pawn on c7 and knight on b8 screen the king from the rook's checks.
TEST(Eval, RookOnSeventhNeedsKingOnEighth) {
  const int32_t rookOnSixth = WhiteScore("1n2k3/2p5/R7/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(WhiteScore("1n2k3/R1p5/8/8/8/8/8/4K3 w - - 0 1"), rookOnSixth + 50);
  EXPECT_EQ(WhiteScore("Rn2k3/2p5/8/8/8/8/8/4K3 w - - 0 1"), rookOnSixth);

  const int32_t kingOnSeventh = WhiteScore("1n6/2p1k3/R7/8/8/8/8/4K3 w - - 0 1");
  EXPECT_EQ(WhiteScore("1n6/R1p1k3/8/8/8/8/8/4K3 w - - 0 1"), kingOnSeventh);
}

// Developing a minor piece drops its home-square cost and gains its table value.
TEST(Eval, DevelopmentFromTheStart) {
  struct Opening {
    std::vector<std::string> moves;
    int32_t white;
  };
  const std::vector<Opening> lines = {
      {{"g1f3"}, 26},
      {{"g1f3", "b8c6"}, 0},
      {{"e2e4"}, 28},
      {{"e2e4", "e7e5", "f1c4"}, 31},
  };
  for (const Opening& line : lines) {
    SCOPED_TRACE(line.moves.back());
    ResetEngine();
    PlayMoves(line.moves);
    EXPECT_EQ(Evaluate(Root(), White), line.white);
    EXPECT_EQ(Evaluate(Root(), Black), -line.white);
  }
}

// Slots, not piece types, decide the development cost, the bishop pair and
// whether a queen threatens the king: cases a FEN cannot set up.
class EvalSlots : public ::testing::Test {
 protected:
  // Empties a slot the way a capture does: the stale square stays behind. The
  // piece stays on the board without a slot, as one beyond the sixteen would:
  // still a position the engine can have.
  static void Capture(int colour, int slot) {
    Root().PieceLists[colour][slot].Type = NoPiece;
    Root().Recount();
    ASSERT_EQ(Root().Fault(), "");
  }
};

TEST_F(EvalSlots, EmptyMinorSlotOnHomeSquareCostsNothing) {
  ResetEngine();
  Capture(White, FirstBishopSlot);  // c1 bishop: -300 material, -(-13) table, +13 development, -20 pair
  EXPECT_EQ(Evaluate(Root(), White), -294);

  ResetEngine();
  Capture(White, LastKnightSlot);  // g1 knight: -300 material, +14 table, +10 development
  EXPECT_EQ(Evaluate(Root(), White), -276);

  ResetEngine();
  Capture(Black, FirstKnightSlot);  // b8 knight
  EXPECT_EQ(Evaluate(Root(), White), 276);
}

TEST_F(EvalSlots, PromotedQueenCountsButDoesNotThreaten) {
  // The same king and queen, the queen once in its own slot and once promoted
  // into a pawn slot: the promoted one brings no distance term and leaves the
  // black king on its end table.
  EXPECT_EQ(WhiteScore("1Q2k3/8/8/8/8/8/8/4K3 w - - 0 1"), 2099);

  ResetEngine("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
  PlayMoves({"b7b8q"});
  ASSERT_EQ(Root().PieceLists[White][QueenSlot].Type, NoPiece);
  EXPECT_EQ(Evaluate(Root(), White), 2015);
}

TEST_F(EvalSlots, BishopPairNeedsBothBishopSlots) {
  ResetEngine("4k3/8/8/8/8/3BB3/8/4K3 w - - 0 1");
  ASSERT_EQ(Evaluate(Root(), White), 1740);
  // Move the second bishop into a pawn slot: still two bishops for the mating
  // rule, but no pair.
  Root().PieceLists[White][FirstPawnSlot] = Root().PieceLists[White][LastBishopSlot];
  Capture(White, LastBishopSlot);  // also sums the moved slot up again
  EXPECT_EQ(Evaluate(Root(), White), 1720);
}

// Mirroring the ranks and swapping the colours must turn white's score into
// black's: catches sign slips and a wrong table on one side.
TEST(Eval, ColourFlipSymmetry) {
  const std::vector<std::string> fens = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 1",
      "6k1/1R3ppp/8/8/8/8/q4PPP/6K1 w - - 0 1",
      "8/5k2/3p4/1pP1P3/1P6/8/5K2/8 w - - 0 1",
      "4k3/pp6/8/8/P7/P7/P4PPP/4K3 w - - 0 1",
      "4k3/8/3p4/4P3/8/3p4/8/4K3 w - - 0 1",
      "7k/8/8/8/8/2NB4/8/4K3 w - - 0 1",
      "7k/8/8/8/8/2N1B3/8/4K3 w - - 0 1",
      "8/8/8/8/8/8/8/k2QK3 w - - 0 1",
      "4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
      "4k3/8/8/8/8/3BB3/8/4K3 w - - 0 1",
      "r3k3/8/8/8/8/8/8/2B1K3 w - - 0 1",
      "4k1n1/8/8/8/8/2NB4/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/QQ2K3 w - - 0 1",
  };
  for (const std::string& fen : fens) {
    const std::string flipped = FlipColours(fen);
    SCOPED_TRACE(fen + "  <->  " + flipped);
    ResetEngine(fen);
    const int32_t white = Evaluate(Root(), White);
    const int32_t black = Evaluate(Root(), Black);
    ResetEngine(flipped);
    EXPECT_EQ(Evaluate(Root(), Black), white);
    EXPECT_EQ(Evaluate(Root(), White), black);
  }
}
