// Evaluate against the evaluation as plainly as its rules read: every slot
// walked, every term summed afresh, the endgame rules on counts by type. The
// fast evaluation reads running terms, bitboards and shortcuts instead; over
// random games from endings, promotions and pieces moved into pawn slots it
// must give every position exactly the same score.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Eval.h"
#include "TestUtil.h"
#include "Vars/Vars.h"

namespace {

int Nearness(int a, int b) {
  return 14 - std::abs(RankOf(a) - RankOf(b)) - std::abs(FileOf(a) - FileOf(b));
}

struct Side {
  int32_t score = 0;
  int pieces = 0;
  int count[7] = {};
  int lastBishop = 0;
};

Side PlainSide(const Position& pos, int colour) {
  const PieceSlot* own = pos.PieceLists[colour];
  const PieceSlot* enemy = pos.PieceLists[1 - colour];
  const bool enemyQueen = enemy[QueenSlot].Type != NoPiece;
  const int king = own[KingSlot].Square;
  const int enemyKing = enemy[KingSlot].Square;
  Side side;
  for (int k = 1; k <= SlotCount; ++k) {
    const PieceSlot& piece = own[k];
    if (piece.Type == NoPiece) continue;
    ++side.pieces;
    ++side.count[piece.Type];
    if (piece.Type == Bishop) side.lastBishop = piece.Square;
    side.score += MaterialValue[colour][piece.Type][piece.Square] - HomeCost[colour][k][piece.Square];
    const int seventh = colour == White ? 7 : 2;
    if (piece.Type == Rook && RankOf(piece.Square) == seventh && RankOf(enemyKing) == (colour == White ? 8 : 1))
      side.score += 50;
  }
  if (own[KingSlot].Type != NoPiece) side.score += KingSquareValue.Value[colour][enemyQueen ? 1 : 0][king];
  if (enemyQueen) side.score -= 5 * Nearness(enemy[QueenSlot].Square, king);
  if (own[FirstBishopSlot].Type != NoPiece && own[LastBishopSlot].Type != NoPiece) side.score += 20;
  if (side.pieces == 1) side.score -= 10 * Nearness(enemyKing, king);
  return side;
}

// The strong side's bonus against a bare king on square bare; draw when it cannot mate.
int32_t BareKingBonus(const Side& strong, int bare, const std::array<uint8_t, 65>& heavyCorner, bool& draw) {
  const int* n = strong.count;
  int32_t bonus = 0;
  if (n[Queen] || n[Rook] || (n[Knight] && n[Bishop]) || n[Bishop] >= 2) bonus += 1000;
  if (n[Queen] || n[Rook]) bonus += heavyCorner[bare];
  if (n[Knight] && n[Bishop])
    bonus += 2 * (SquareColourTable[strong.lastBishop] == 1 ? DarkCornerTable : LightCornerTable)[bare];
  if (n[Bishop] >= 2) bonus += heavyCorner[bare];
  draw = (strong.pieces == 2 && (n[Knight] || n[Bishop])) || (strong.pieces == 3 && n[Knight] >= 2);
  return bonus;
}

int32_t PlainEvaluate(const Position& pos, int side) {
  const Side w = PlainSide(pos, White);
  const Side b = PlainSide(pos, Black);
  int32_t score = w.score - b.score + PawnStructure(pos.Terms.Bits[White][PawnBits], pos.Terms.Bits[Black][PawnBits]);
  bool draw = false;
  if (w.pieces == 1) {
    score -= BareKingBonus(b, pos.PieceLists[White][KingSlot].Square, DarkCornerTable, draw);
    if (draw) score = 0;
  }
  if (b.pieces == 1) {
    score += BareKingBonus(w, pos.PieceLists[Black][KingSlot].Square, LightCornerTable, draw);
    if (draw) score = 0;
  }
  const auto minor = [](const Side& s) { return s.count[Bishop] > 0 || s.count[Knight] > 0; };
  const auto heavyOrPawn = [](const Side& s) { return s.count[Queen] || s.count[Rook] || s.count[Pawn]; };
  if (w.pieces == 2 && b.pieces == 2) {
    if (minor(w) && minor(b)) score = 0;
    if (w.count[Rook] && b.count[Rook]) score = 0;
    if ((w.count[Rook] && minor(b)) || (b.count[Rook] && minor(w))) score /= 10;
  }
  if (w.pieces + b.pieces == 5 && (w.pieces == 2 || w.pieces == 3) && !heavyOrPawn(w) && !heavyOrPawn(b))
    score /= 10;
  score = std::max(-Infinity, std::min(Infinity, score));
  return side == White ? score : -score;
}

// Plays random legal moves from fen, checking every position on the way.
void CheckRandomGames(const std::string& fen, int games, int plies, std::mt19937& random,
                      void (*setUp)(Position&) = nullptr) {
  PawnCacheTable cache;
  for (int game = 0; game < games; ++game) {
    ResetEngine(fen);
    if (setUp) setUp(Root());
    for (int ply = 0; ply < plies; ++ply) {
      for (int side : {White, Black})
        ASSERT_EQ(Evaluate(Root(), side, cache), PlainEvaluate(Root(), side)) << fen << " game " << game << " ply " << ply;
      std::vector<Move> legal;
      ForEachLegalMove(Root().Side, [&](const Move& move) { legal.push_back(move); });
      if (legal.empty()) break;
      MakeMove(Root(), legal[random() % legal.size()]);
    }
  }
}

// Moves the piece of slot from into the first empty pawn slot, as a promotion
// past the slots of its kind leaves it.
void IntoPawnSlot(Position& pos, int colour, int from) {
  PieceSlot* slots = pos.PieceLists[colour];
  for (int k = FirstPawnSlot; k <= SlotCount; ++k)
    if (slots[k].Type == NoPiece) {
      slots[k] = slots[from];
      slots[from].Type = NoPiece;
      break;
    }
  pos.Recount();
  ASSERT_EQ(pos.Fault(), "");
}

}  // namespace

TEST(EvalReference, RandomGamesFromEndingsAndPromotions) {
  std::mt19937 random(37);
  for (const char* fen : {
           "8/5pk1/6p1/7p/R7/6P1/5PKP/r7 w - - 0 40",          // rook ending
           "8/8/4k3/8/8/3K4/8/R6r w - - 0 1",                  // rook against rook
           "8/8/4k3/8/2n5/3K4/3B4/R7 w - - 0 1",               // rook and bishop against knight
           "8/8/4k3/8/8/3K4/3BN3/8 w - - 0 1",                 // bishop and knight
           "8/8/4k3/2n5/8/3K4/3NN3/8 w - - 0 1",               // two knights against one
           "7k/1PPP4/8/8/8/8/4ppp1/K7 w - - 0 1",              // promotions on both sides
           "1n2k3/P1P5/8/8/8/8/5p1p/4K1N1 b - - 0 1",          // promotions by capture
           "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
       }) {
    SCOPED_TRACE(fen);
    CheckRandomGames(fen, 12, 120, random);
  }
}

// Minors and queens outside the slots of their kind (in pawn slots) count for
// the endgame rules but not for the bishop pair or the king's danger.
TEST(EvalReference, PiecesInPawnSlots) {
  std::mt19937 random(38);
  CheckRandomGames("8/8/4k3/8/8/3K4/3BN3/8 w - - 0 1", 8, 60, random,
                   [](Position& pos) { IntoPawnSlot(pos, White, LastBishopSlot); });
  CheckRandomGames("8/8/2b1k3/8/8/3K4/3BB3/8 w - - 0 1", 8, 60, random,
                   [](Position& pos) { IntoPawnSlot(pos, White, FirstBishopSlot); });
  CheckRandomGames("4k3/8/2n5/8/8/3K4/3NN3/8 b - - 0 1", 8, 60, random, [](Position& pos) {
    IntoPawnSlot(pos, White, FirstKnightSlot);
    IntoPawnSlot(pos, White, LastKnightSlot);
  });
  CheckRandomGames("3qk3/8/8/8/8/8/8/3QK3 w - - 0 1", 8, 60, random,
                   [](Position& pos) { IntoPawnSlot(pos, Black, QueenSlot); });
}

// Many black placements beside each white one meet in the cache's entries:
// a hit must still name both placements, so the shared cache gives every
// placement the score computed afresh. (The pawns are written into the running
// terms alone: the pawn structure is all they feed.)
TEST(EvalReference, PawnCacheHitsNameBothPlacements) {
  ResetEngine("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
  Position& pos = Root();
  std::mt19937_64 random(39);
  const auto placement = [&] {
    uint64_t pawns = 0;
    for (int n = static_cast<int>(random() % 9); n > 0; --n) pawns |= SquareBit(9 + static_cast<int>(random() % 48));
    return pawns;
  };
  PawnCacheTable shared;
  for (int group = 0; group < 8; ++group) {
    const uint64_t white = placement();
    for (int trial = 0; trial < 4000; ++trial) {
      pos.Terms.Bits[White][PawnBits] = white;
      pos.Terms.Bits[Black][PawnBits] = placement() & ~white;
      for (int side : {White, Black})
        ASSERT_EQ(Evaluate(pos, side, shared), Evaluate(pos, side))
            << std::hex << "white " << white << " black " << pos.Terms.Bits[Black][PawnBits];
    }
  }
}
