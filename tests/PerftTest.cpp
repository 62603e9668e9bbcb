// Perft against the published leaf counts of well-known positions: the move
// generator, make move, the attack test and the snapshot restore together.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Hash.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Think/Think.h"

namespace {

struct PerftCase {
  const char* name;
  const char* fen;
  std::vector<uint64_t> counts;  // depth 1, 2, ...
};

// Depths are chosen so that the deepest count stays near twenty million leaves.
const PerftCase Cases[] = {
    {"Start", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281, 4865609}},
    // Both castlings for both sides, pins, en passant, promotions at depth 3.
    {"Kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862, 4085603}},
    // Rook and pawns: en passant that uncovers a check on the rank.
    {"RookEndgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624, 11030083}},
    // Promotions and promotion captures at once, castling for black only.
    {"Promotions",
     "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
     {6, 264, 9467, 422333, 15833292}},
    {"PromotionsMirrored",
     "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
     {6, 264, 9467, 422333, 15833292}},
    {"ShortCastleAndPromotion",
     "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
     {44, 1486, 62379, 2103487}},
    {"Middlegame",
     "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     {46, 2079, 89890, 3894594}},
    // The en-passant right comes from the FEN's own field.
    {"EnPassantField", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", {31, 707, 21637, 524138}},
};

void PrintTo(const PerftCase& c, std::ostream* os) { *os << c.name; }

// Everything Perft may touch, to compare before and after.
struct PositionState {
  std::string fen;
  PositionSnapshot snapshot;
  uint8_t side;
};

PositionState CurrentState() {
  PositionState state;
  state.fen = PositionFEN(Root());
  Root().TakeSnapshot(state.snapshot);
  state.side = Root().Side;
  return state;
}

void ExpectSameState(const PositionState& before, const PositionState& after) {
  EXPECT_EQ(after.fen, before.fen);
  EXPECT_EQ(after.snapshot.CurrentKey, before.snapshot.CurrentKey);
  EXPECT_EQ(after.side, before.side);
  EXPECT_EQ(std::memcmp(after.snapshot.Board, before.snapshot.Board, sizeof Root().Board), 0) << "board codes (flags)";
  EXPECT_EQ(std::memcmp(after.snapshot.PieceLists, before.snapshot.PieceLists, sizeof Root().PieceLists), 0) << "piece lists";
  EXPECT_EQ(std::memcmp(after.snapshot.EpCountdown, before.snapshot.EpCountdown, sizeof Root().EpCountdown), 0);
}

class Perft : public ::testing::TestWithParam<PerftCase> {};

TEST_P(Perft, MatchesPublishedCountsAndLeavesThePositionAlone) {
  const PerftCase& c = GetParam();
  ResetEngine(c.fen);
  const PositionState before = CurrentState();
  for (size_t depth = 1; depth <= c.counts.size(); ++depth) {
    EXPECT_EQ(::Perft(Root(), static_cast<int>(depth), Root().Side), c.counts[depth - 1]) << "depth " << depth;
    ExpectSameState(before, CurrentState());
  }
}

INSTANTIATE_TEST_SUITE_P(, Perft, ::testing::ValuesIn(Cases),
                         [](const auto& test) { return std::string(test.param.name); });

// Visits every position of the legal move tree below the current one to depth,
// checking at each that the position is whole (what MakeMove keeps beside the
// board and the piece lists equals a recount from them, and so on) and that
// the key changed by the mover's key on its two squares and the side key, and
// after the moves that the restore gave the position back whole.
void ExpectWholePositions(int side, int depth, int& positions) {
  if (depth == 0) return;
  PositionSnapshot parent;
  Root().TakeSnapshot(parent);
  ForEachLegalMove(side, [&](const Move& played) {
    ++positions;
    const int row = ZobristRow(parent.Board[played.From]);
    const PositionKey key =
        parent.CurrentKey ^ ZobristTable[row][played.From] ^ ZobristTable[row][played.To] ^ ZobristSide;
    ASSERT_EQ(Root().Fault(key), "") << MoveText(played, true);
    ExpectWholePositions(1 - side, depth - 1, positions);
  });
  ASSERT_EQ(Root().Fault(parent.CurrentKey), "") << "after the restore";
}

TEST(MakeMove, KeepsThePositionWholeThroughEveryMoveKind) {
  // Castling both ways, en passant (also from a FEN field), promotions with and
  // without capture, captures of rooks and promoted pieces; a piece beyond the
  // slots (the knight on f3), and a king taken where its side was left in check.
  const std::vector<std::string> fens = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/5n2/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "kr6/p7/8/8/8/8/PPPP1PB1/RN2K2R w KQ - 0 1",
  };
  for (const std::string& fen : fens) {
    SCOPED_TRACE(fen);
    ResetEngine(fen);
    ASSERT_EQ(Root().Fault(FullKey(Root())), "");
    int positions = 0;
    ExpectWholePositions(Root().Side, 3, positions);
    EXPECT_GT(positions, 1000);
  }
}

TEST(MakeMove, EnPassantNeedsThePawnThatSteppedPastAndTheSquareItPassed) {
  // White a2a4 flags the black pawn on b4. If black takes the a4 pawn with the
  // knight and then moves again (as after a null move, while the flag still
  // lives), b4xa3 would wipe out black's own knight: it is not generated.
  // Straight after the double step it is.
  ResetEngine("4k3/8/8/8/1p6/2n5/P7/4K3 w - - 0 1");
  PlayMoves({"a2a4"});
  EXPECT_EQ(FindMove("b4a3").Kind, EnPassant);

  MakeMove(Root(), FindMove("c3a4"));  // black moves again, as white passed
  for (const std::string& text : MoveTexts(Black)) EXPECT_NE(text, "b4a3");
  EXPECT_EQ(Root().Board[25], Knight + BlackFlag) << "the knight stays on a4";

  // Nor when black's first move put a piece on the square the pawn passed.
  ResetEngine("4k3/8/8/8/1p6/8/P7/1n2K3 w - - 0 1");
  PlayMoves({"a2a4"});
  MakeMove(Root(), FindMove("b1a3"));
  for (const std::string& text : MoveTexts(Black)) EXPECT_NE(text, "b4a3");
}

// The move lists' bytes along the first plies of the trees below a few
// positions, as one FNV-1a digest: GenerateMoves for both sides (all moves and
// the tactical ones alone) and GeneratePieceMoves for every square of the side
// to move. The search sorts the list with ties left in list order, so a change
// of order or of any byte of a record changes the search, not only perft; the
// figure is the generator's output as the search was tuned on.
struct MoveDigest {
  uint64_t value = 1469598103934665603ull;
  void Add(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
};

void DigestTree(int side, int depth, MoveDigest& digest) {
  for (int lister : {side, 1 - side})
    for (bool allMoves : {AllMoves, TacticalOnly}) {
      MoveList list;
      GenerateMoves(Root(), lister, allMoves, list);
      digest.Add(&list.Count, 1);
      digest.Add(list.Moves, sizeof(Move) * list.Count);
    }
  for (int square = 1; square <= 64; ++square) {
    Move moves[MaxPieceMoves];
    const uint8_t count = static_cast<uint8_t>(GeneratePieceMoves(Root(), side, square, moves));
    digest.Add(&count, 1);
    digest.Add(moves, sizeof(Move) * count);
  }
  if (depth > 0) ForEachLegalMove(side, [&](const Move&) { DigestTree(1 - side, depth - 1, digest); });
}

TEST(GenerateMoves, ListsTheSameRecordsInTheSameOrderAsEver) {
  // Castling, en passant (also after a null move's second move, as the other
  // side's lists show), promotions with and without capture, pins, and pieces
  // beyond the slots of their kind (three queens, rooks, bishops and knights).
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "1k6/2n5/8/3QQ3/2NN1N2/1B1B1B2/R2R2R1/4K2Q w - - 0 1",
      "4k3/1P6/8/2pP4/8/8/6p1/4K2R w K c6 0 2",
  };
  MoveDigest digest;
  for (const char* fen : fens) {
    ResetEngine(fen);
    DigestTree(Root().Side, 2, digest);
  }
  EXPECT_EQ(digest.value, 8023187829254555262ull);
}

}  // namespace
