// The position: board codes and slots from FEN text, move generation order and
// move records, the attack test, and what MakeMove does to board, lists, flags
// and key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Eval.h"
#include "Hash.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "TestUtil.h"
#include "Think/Think.h"

namespace {

int Sq(const std::string& name) { return SquareAt(name[1] - '0', name[0] - 'a' + 1); }

std::vector<Move> Generate(int side, bool allMoves = AllMoves) {
  MoveList list;
  GenerateMoves(Root(), side, allMoves, list);
  return std::vector<Move>(list.Moves, list.Moves + list.Count);
}

// The generated moves of side that start on from, as UCI texts.
std::vector<std::string> TextsFrom(int side, int allMoves, const std::string& from) {
  std::vector<std::string> texts;
  for (const Move& m : Generate(side, allMoves))
    if (from.empty() || m.From == Sq(from)) texts.push_back(MoveText(m, true));
  return texts;
}

bool HasMove(int side, const std::string& text) {
  for (const std::string& t : MoveTexts(side)) if (t == text) return true;
  return false;
}

// The first generated move of side with these squares and kind.
Move Generated(int side, const std::string& text, int kind) {
  for (const Move& m : Generate(side))
    if (m.From == Sq(text.substr(0, 2)) && m.To == Sq(text.substr(2, 2)) && m.Kind == kind) return m;
  ADD_FAILURE() << "no generated move " << text << " of kind " << kind;
  return Move{};
}

void ExpectMove(const Move& m, int kind, int piece, int extra, int tactical) {
  EXPECT_EQ(m.Kind, kind) << MoveText(m, true);
  EXPECT_EQ(m.Piece, piece) << MoveText(m, true);
  EXPECT_EQ(m.Extra, extra) << MoveText(m, true);
  EXPECT_EQ(m.Tactical, tactical) << MoveText(m, true);
}

// ---------------------------------------------------------------------------
// Board codes and slots after SetFEN.

TEST(SetFen, StartPositionCodesSlotsAndState) {
  ResetEngine();
  const uint8_t expected[8][8] = {
      {11, 5, 4, 2, 9, 4, 5, 11},
      {14, 14, 14, 14, 14, 14, 14, 14},
      {}, {}, {}, {},
      {142, 142, 142, 142, 142, 142, 142, 142},
      {139, 133, 132, 130, 137, 132, 133, 139},
  };
  for (int rank = 1; rank <= 8; ++rank)
    for (int file = 1; file <= 8; ++file)
      EXPECT_EQ(Root().Board[SquareAt(rank, file)], expected[rank - 1][file - 1]) << SquareNames[SquareAt(rank, file)];

  // Slot roles: king, queen, rooks, bishops, knights, then the pawns a..h.
  const int types[17] = {0, King, Queen, Rook, Rook, Bishop, Bishop, Knight, Knight,
                         Pawn, Pawn, Pawn, Pawn, Pawn, Pawn, Pawn, Pawn};
  const char* white[17] = {"", "e1", "d1", "a1", "h1", "c1", "f1", "b1", "g1",
                           "a2", "b2", "c2", "d2", "e2", "f2", "g2", "h2"};
  for (int slot = 1; slot <= SlotCount; ++slot) {
    std::string black = white[slot];
    black[1] = black[1] == '1' ? '8' : '7';
    EXPECT_EQ(Root().PieceLists[White][slot].Type, types[slot]) << "white slot " << slot;
    EXPECT_EQ(Root().PieceLists[White][slot].Square, Sq(white[slot])) << "white slot " << slot;
    EXPECT_EQ(Root().PieceLists[Black][slot].Type, types[slot]) << "black slot " << slot;
    EXPECT_EQ(Root().PieceLists[Black][slot].Square, Sq(black)) << "black slot " << slot;
  }
  EXPECT_EQ(Root().Side, 0);
  EXPECT_EQ(Root().EpCountdown[0], 0);
  EXPECT_EQ(Root().EpCountdown[1], 0);
  EXPECT_EQ(Root().GameMoveCount, 0);
  EXPECT_EQ(Root().ReversibleCount, 0);
  EXPECT_EQ(Root().CurrentKey, FullKey(Root()));
}

// The book's lines begin at the start position: only its exact text starts a
// game from there (the engine asks the book for such games alone).
TEST(SetFen, OnlyTheExactStartTextBeginsAGameFromTheStart) {
  Position pos{};
  ASSERT_TRUE(SetFEN(pos, StartFEN));
  EXPECT_TRUE(pos.GameFromStart);
  ASSERT_TRUE(SetFEN(pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 2"));
  EXPECT_FALSE(pos.GameFromStart);
  EXPECT_EQ(pos.Board[Sq("e1")], 9);  // the same board all the same
  ASSERT_FALSE(SetFEN(pos, "8/8/8/8/8/8/8/8 w - - 0 1"));
  EXPECT_FALSE(pos.GameFromStart) << "a refused text changes nothing";
  ASSERT_TRUE(SetFEN(pos, StartFEN));
  EXPECT_TRUE(pos.GameFromStart);
}

struct CodeCase {
  const char* fen;
  int sideBefore;  // Side before the set-up; kept when the side field is not w or b
  int side;
  std::vector<std::pair<const char*, int>> codes;
};

TEST(SetFen, UnusualButWellFormedText) {
  const CodeCase cases[] = {
      // Two spaces: empty side field, "w" as castling field, castling letters as en-passant field.
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  w KQkq - 0 1", 1, 1,
       {{"e1", 1}, {"a1", 3}, {"h1", 3}, {"e8", 129}, {"a8", 131}, {"h8", 131}, {"e2", 14}}},
      {"4k3/8/8/8/8/8/8/4K3 B - - 0 1", 0, 1, {}},
      {"4k3/8/8/8/8/8/8/4K3 W - - 0 1", 1, 0, {}},
      {"4k3/8/8/8/8/8/8/4K3 x - - 0 1", 1, 1, {}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1", 0, 0,
       {{"e1", 9}, {"h1", 11}, {"a1", 3}, {"e8", 137}, {"a8", 139}, {"h8", 131}}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w QK - 0 1", 0, 0, {{"e1", 9}, {"h1", 11}, {"a1", 11}, {"e8", 129}}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQ - 0 1", 0, 0, {{"e1", 9}, {"h1", 11}, {"a1", 11}}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w xK-Z - 0 1", 0, 0, {{"e1", 9}, {"h1", 11}, {"a1", 3}}},
      // p, 1, P, 5; an unknown character takes up one square.
      {"4k3/8/8/8/p1P5/x1p5/8/4K3 w - - 0 1", 0, 0,
       {{"a4", 134}, {"b4", 0}, {"c4", 6}, {"a3", 0}, {"b3", 0}, {"c3", 134}}},
      // Pawns get their double-step flag from the rank alone.
      {"4k3/p6p/P7/8/8/7p/P6P/4K3 w - - 0 1", 0, 0,
       {{"a7", 142}, {"h7", 142}, {"a6", 6}, {"h3", 134}, {"a2", 14}, {"h2", 14}}},
  };
  for (const CodeCase& c : cases) {
    ResetEngine();
    Root().Side = static_cast<uint8_t>(c.sideBefore);
    std::string why;
    ASSERT_TRUE(SetFEN(Root(), c.fen, &why)) << c.fen << ": " << why;
    EXPECT_EQ(Root().Side, c.side) << c.fen;
    EXPECT_EQ(Root().EpCountdown[0] | Root().EpCountdown[1], 0) << c.fen;
    for (const auto& [square, code] : c.codes) EXPECT_EQ(Root().Board[Sq(square)], code) << c.fen << " " << square;
  }
}

TEST(SetFen, NoCastlingFieldMeansNoCastling) {
  ResetEngine("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1");
  EXPECT_FALSE(HasMove(White, "e1c1"));
  EXPECT_FALSE(HasMove(White, "e1g1"));
  EXPECT_FALSE(HasMove(Black, "e8c8"));
  EXPECT_FALSE(HasMove(Black, "e8g8"));
}

TEST(SetFen, PiecesBeyondTheSlotsStandOnTheBoardOnly) {
  // Ten white queens: the first takes the queen slot, the next eight the pawn slots, the tenth none.
  ResetEngine("QQQQQQQQ/QQ6/8/8/8/8/8/K6k w - - 0 1");
  EXPECT_EQ(Root().PieceLists[White][QueenSlot].Type, Queen);
  EXPECT_EQ(Root().PieceLists[White][QueenSlot].Square, Sq("a8"));
  const char* extra[8] = {"b8", "c8", "d8", "e8", "f8", "g8", "h8", "a7"};
  for (int slot = FirstPawnSlot; slot <= SlotCount; ++slot) {
    EXPECT_EQ(Root().PieceLists[White][slot].Type, Queen);
    EXPECT_EQ(Root().PieceLists[White][slot].Square, Sq(extra[slot - FirstPawnSlot]));
  }
  EXPECT_EQ(Root().Board[Sq("b7")], Queen);
  for (const Move& m : Generate(White)) EXPECT_NE(m.From, Sq("b7")) << MoveText(m, true);

  // Third rook and bishop of a side go to the pawn slots.
  ResetEngine("4k3/8/8/8/8/8/8/RRRBBBK1 w - - 0 1");
  EXPECT_EQ(Root().PieceLists[White][FirstRookSlot].Square, Sq("a1"));
  EXPECT_EQ(Root().PieceLists[White][LastRookSlot].Square, Sq("b1"));
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot].Type, Rook);
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot].Square, Sq("c1"));
  EXPECT_EQ(Root().PieceLists[White][FirstBishopSlot].Square, Sq("d1"));
  EXPECT_EQ(Root().PieceLists[White][LastBishopSlot].Square, Sq("e1"));
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot + 1].Type, Bishop);
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot + 1].Square, Sq("f1"));
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot + 2].Type, 0);
}

TEST(SetFen, RefusedTextLeavesEverythingAsItWas) {
  const char* refused[] = {
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "rnbqkbnrp/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "4k3/8/8/8/8/8/8/K7k w - - 0 1",
      "4k3/8/8/8/8/8/8/4K3x w - - 0 1",
      "4k3/8/8/8/8/8/8/4K3 w -",
      "4k3/8/8/8/8/8/8/4K3",
      "",
      "4k3/8/8/8/8/8/8/4KK2 w - - 0 1",
      "8/8/8/8/8/8/8/4K3 w - - 0 1",
      "4k3/8/8/8/8/8/8/8 w - - 0 1",
      "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",
      "p3k3/8/8/8/8/8/8/4K3 w - - 0 1",
  };
  ResetEngine();
  PlayMoves({"e2e4", "d7d5"});
  Root().GameMoveCount = 2;
  Root().ReversibleCount = 1;
  PositionSnapshot before;
  Root().TakeSnapshot(before);
  const uint8_t sideBefore = Root().Side;
  for (const char* fen : refused) {
    std::string why;
    EXPECT_FALSE(SetFEN(Root(), fen, &why)) << fen;
    EXPECT_FALSE(why.empty()) << fen;
    PositionSnapshot after;
    Root().TakeSnapshot(after);
    EXPECT_EQ(std::memcmp(before.Board, after.Board, sizeof before.Board), 0) << fen;
    EXPECT_EQ(std::memcmp(before.PieceLists, after.PieceLists, sizeof before.PieceLists), 0) << fen;
    EXPECT_EQ(Root().CurrentKey, before.CurrentKey) << fen;
    EXPECT_EQ(Root().Side, sideBefore) << fen;
    EXPECT_EQ(Root().GameMoveCount, 2) << fen;
    EXPECT_EQ(Root().ReversibleCount, 1) << fen;
  }
  // Four fields are enough.
  EXPECT_TRUE(SetFEN(Root(), "4k3/8/8/8/8/8/8/4K3 b - -"));
  EXPECT_EQ(Root().Side, 1);
}

struct EnPassantFieldCase {
  const char* fen;
  std::vector<std::pair<const char*, int>> codes;
  int countdown[2];
  std::vector<std::string> enPassant;  // EnPassant moves of the side to move
};

TEST(SetFen, EnPassantFieldGivesTheFlagsADoubleStepWould) {
  const EnPassantFieldCase cases[] = {
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", {{"d4", 198}, {"e4", 6}}, {2, 0}, {"d4e3"}},
      {"4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1", {{"d4", 198}, {"f4", 166}}, {2, 0}, {"d4e3", "f4e3"}},
      {"4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", {{"d5", 70}, {"f5", 38}}, {0, 2}, {"d5e6", "f5e6"}},
      {"4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", {{"b4", 166}}, {2, 0}, {"b4a3"}},
      {"4k3/8/8/8/6pP/8/8/4K3 b - h3 0 1", {{"g4", 198}}, {2, 0}, {"g4h3"}},
      // No enemy pawn beside it, or no pawn that could have made the step: no right.
      {"4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1", {{"e4", 6}}, {0, 0}, {}},
      {"4k3/8/8/8/3p4/8/8/4K3 b - e3 0 1", {{"d4", 134}}, {0, 0}, {}},
      {"4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1", {{"d4", 134}}, {0, 0}, {}},
      {"4k3/8/8/8/3pP3/8/8/4K3 b - e9 0 1", {{"d4", 134}}, {0, 0}, {}},
      // A field that does not fit the side to move gives no right either.
      {"4k3/8/8/8/3pP3/8/8/4K3 w - e3 0 1", {{"d4", 134}}, {0, 0}, {}},
  };
  for (const EnPassantFieldCase& c : cases) {
    ResetEngine(c.fen);
    for (const auto& [square, code] : c.codes) EXPECT_EQ(Root().Board[Sq(square)], code) << c.fen << " " << square;
    EXPECT_EQ(Root().EpCountdown[0], c.countdown[0]) << c.fen;
    EXPECT_EQ(Root().EpCountdown[1], c.countdown[1]) << c.fen;
    std::vector<std::string> enPassant;
    for (const Move& m : Generate(Root().Side))
      if (m.Kind == EnPassant) enPassant.push_back(MoveText(m, false));
    EXPECT_EQ(enPassant, c.enPassant) << c.fen;
  }
}

// ---------------------------------------------------------------------------
// Generation order.

struct OrderCase {
  const char* fen;
  int side;
  int allMoves;
  const char* from;  // only the moves of this square; "" for all
  std::vector<std::string> moves;
};

TEST(GenerateMoves, ListsMovesInTheEnginesOrder) {
  const OrderCase cases[] = {
      {StartFEN, White, 1, "",
       {"b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4",
        "d2d3", "d2d4", "e2e3", "e2e4", "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"}},
      {StartFEN, White, 0, "", {}},
      {StartFEN, Black, 1, "e7", {"e7e6", "e7e5"}},
      // Promotions queen, rook, bishop, knight; pushes before captures; also without quiet moves.
      {"5n2/4P3/8/8/8/8/8/K6k w - - 0 1", White, 1, "e7",
       {"e7e8q", "e7e8r", "e7e8b", "e7e8n", "e7f8q", "e7f8r", "e7f8b", "e7f8n"}},
      {"5n2/4P3/8/8/8/8/8/K6k w - - 0 1", White, 0, "e7",
       {"e7e8q", "e7e8r", "e7e8b", "e7e8n", "e7f8q", "e7f8r", "e7f8b", "e7f8n"}},
      {"4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1", Black, 1, "b2",
       {"b2b1q", "b2b1r", "b2b1b", "b2b1n", "b2a1q", "b2a1r", "b2a1b", "b2a1n"}},
      // Castling first, long before short, then the king's eight directions.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", White, 1, "e1",
       {"e1c1", "e1g1", "e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", White, 0, "e1", {}},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", Black, 1, "e8",
       {"e8c8", "e8g8", "e8d7", "e8e7", "e8f7", "e8d8", "e8f8"}},
      // Queen: king directions, nearer squares first.
      {"8/8/8/8/3Q4/8/K6k/8 w - - 0 1", White, 1, "d4",
       {"d4c3", "d4b2", "d4a1", "d4d3", "d4d2", "d4d1", "d4e3", "d4f2", "d4g1",
        "d4c4", "d4b4", "d4a4", "d4e4", "d4f4", "d4g4", "d4h4",
        "d4c5", "d4b6", "d4a7", "d4d5", "d4d6", "d4d7", "d4d8", "d4e5", "d4f6", "d4g7", "d4h8"}},
      // Rook: an own piece ends a ray, a capture ends it after the capture.
      {"7k/8/3n4/8/3R1P2/8/8/K7 w - - 0 1", White, 1, "d4",
       {"d4d3", "d4d2", "d4d1", "d4c4", "d4b4", "d4a4", "d4e4", "d4d5", "d4d6"}},
      {"7k/8/3n4/8/3R1P2/8/8/K7 w - - 0 1", White, 0, "d4", {"d4d6"}},
      {"7k/8/8/8/3B4/8/8/K7 w - - 0 1", White, 1, "d4",
       {"d4c3", "d4b2", "d4e3", "d4f2", "d4g1", "d4c5", "d4b6", "d4a7", "d4e5", "d4f6", "d4g7", "d4h8"}},
      {"7k/8/8/8/3N4/8/8/K7 w - - 0 1", White, 1, "d4",
       {"d4c2", "d4e2", "d4b3", "d4f3", "d4b5", "d4f5", "d4c6", "d4e6"}},
      // Pawns: single then double step, then file - 1 before file + 1, for both colours.
      {"4k3/8/8/8/8/3n1n2/4P3/4K3 w - - 0 1", White, 1, "e2", {"e2e3", "e2e4", "e2d3", "e2f3"}},
      {"4k3/8/8/8/8/3n1n2/4P3/4K3 w - - 0 1", White, 0, "e2", {"e2d3", "e2f3"}},
      {"4k3/8/8/8/8/4n3/4P3/4K3 w - - 0 1", White, 1, "e2", {}},
      {"4k3/8/8/8/4n3/8/4P3/4K3 w - - 0 1", White, 1, "e2", {"e2e3"}},
      {"4k3/3p4/2N1N3/8/8/8/8/4K3 b - - 0 1", Black, 1, "d7", {"d7d6", "d7d5", "d7c6", "d7e6"}},
      {"4k3/8/8/8/8/8/P6P/4K3 w - - 0 1", White, 1, "", {"e1d1", "e1f1", "e1d2", "e1e2", "e1f2",
                                                           "a2a3", "a2a4", "h2h3", "h2h4"}},
  };
  for (const OrderCase& c : cases) {
    ResetEngine(c.fen);
    EXPECT_EQ(TextsFrom(c.side, c.allMoves, c.from), c.moves) << c.fen << " side " << c.side << " all "
                                                              << c.allMoves << " from '" << c.from << "'";
  }
}

TEST(GenerateMoves, MoveRecordsCarryKindPieceExtraAndTactical) {
  ResetEngine("5n2/4P3/8/8/8/8/8/K6k w - - 0 1");
  for (const Move& m : Generate(White)) {
    if (m.From != Sq("e7")) continue;
    const bool capture = m.To == Sq("f8");
    ExpectMove(m, capture ? PromotionCapture : Promotion, m.Piece, capture ? 133 : 0, 1);
  }

  ResetEngine("4k3/8/3P4/6P1/8/8/4P3/R3K3 w Q - 0 1");
  ExpectMove(Generated(White, "d6d7", Quiet), Quiet, 6, 4, 0);
  ExpectMove(Generated(White, "g5g6", Quiet), Quiet, 6, 0, 0);
  ExpectMove(Generated(White, "e2e3", Quiet), Quiet, 14, 0, 0);
  ExpectMove(Generated(White, "e2e4", DoublePush), DoublePush, 14, 0, 0);
  ExpectMove(Generated(White, "e1d1", Quiet), Quiet, 9, 0, 0);  // the mover's code, flags included
  ExpectMove(Generated(White, "e1c1", CastleLong), CastleLong, 0, 0, 0);
  ExpectMove(Generated(White, "a1a8", Quiet), Quiet, 11, 0, 0);

  ResetEngine("4k3/8/8/8/8/2p5/1N6/4K3 b - - 0 1");
  ExpectMove(Generated(Black, "c3b2", Capture), Capture, 5, 2, 1);
  ExpectMove(Generated(White, "b2c4", Quiet), Quiet, 5, 0, 0);

  ResetEngine("4k3/2q5/1P6/8/8/8/8/4K3 w - - 0 1");
  ExpectMove(Generated(White, "b6c7", Capture), Capture, 130, 3, 1);

  // En passant: Piece is the pawn taken, Extra the capturing pawn's own code.
  ResetEngine("4k3/8/8/8/3p1p2/8/4P3/4K3 w - - 0 1");
  PlayMoves({"e2e4"});
  ExpectMove(Generated(Black, "d4e3", EnPassant), EnPassant, 6, 198, 1);
  ExpectMove(Generated(Black, "f4e3", EnPassant), EnPassant, 6, 166, 1);
}

struct CastlingCase {
  const char* fen;
  bool isLong;
  bool isShort;
};

TEST(GenerateMoves, CastlingNeedsRightsEmptySquaresAndNoAttack) {
  const CastlingCase cases[] = {
      {"k7/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},
      {"k4r2/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},   // f1 attacked
      {"k5r1/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, false},   // g1 attacked
      {"k6r/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},     // only the rook's h1 is attacked
      {"k2r4/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},   // d1 attacked
      {"k1r5/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, true},   // c1 attacked
      {"kr6/8/8/8/8/8/8/R3K2R w KQ - 0 1", true, true},     // b1 attacked does not matter
      {"k3r3/8/8/8/8/8/8/R3K2R w KQ - 0 1", false, false},  // in check
      {"k7/8/8/8/8/8/8/RN2K1NR w KQ - 0 1", false, false},  // b1 and g1 taken
      {"k7/8/8/8/8/8/8/R2QKB1R w KQ - 0 1", false, false},  // d1 and f1 taken
      {"k7/8/8/8/8/8/8/R3K2R w K - 0 1", false, true},
      {"k7/8/8/8/8/8/8/R3K2R w Q - 0 1", true, false},
      {"k7/8/8/8/8/8/6n1/R3K2R w KQ - 0 1", false, false},  // the knight hits e1
  };
  for (const CastlingCase& c : cases) {
    ResetEngine(c.fen);
    EXPECT_EQ(HasMove(White, "e1c1"), c.isLong) << c.fen;
    EXPECT_EQ(HasMove(White, "e1g1"), c.isShort) << c.fen;
  }
}

TEST(GenerateMoves, CornerTakenByTheEnemyGivesNoCastling) {
  ResetEngine("r3k3/8/8/8/8/8/1b6/R3K2R b KQq - 0 1");
  PlayMoves({"b2a1"});  // the rook is captured on its corner
  EXPECT_EQ(Root().Board[Sq("e1")], 9);
  EXPECT_FALSE(HasMove(White, "e1c1"));
  EXPECT_TRUE(HasMove(White, "e1g1"));
}

// Castling moves the rooks of the two rook slots; a third and fourth rook sit among
// the pawn slots and get no castling right, so the board and slots stay in step.
TEST(GenerateMoves, OnlyRooksOfTheRookSlotsCastle) {
  ResetEngine("RR2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  EXPECT_EQ(Root().Board[Sq("a1")], 3);
  EXPECT_EQ(Root().Board[Sq("h1")], 3);
  EXPECT_EQ(Root().Board[Sq("e1")], 9);
  EXPECT_FALSE(HasMove(White, "e1c1"));
  EXPECT_FALSE(HasMove(White, "e1g1"));
}

TEST(GenerateMoves, PseudoLegalMovesAreAllListed) {
  // The bishop is pinned, d1 and d2 are attacked, the black king can be taken.
  ResetEngine("3rk3/4r3/8/8/8/8/4B3/4K2R w - - 0 1");
  const std::vector<std::string> moves = MoveTexts(White);
  for (const char* text : {"e2d3", "e2a6", "e2f1", "e1d1", "e1d2"})
    EXPECT_NE(std::find(moves.begin(), moves.end(), text), moves.end()) << text;
  ResetEngine("4k3/8/8/8/8/8/8/4R1K1 w - - 0 1");
  ExpectMove(Generated(White, "e1e8", Capture), Capture, 129, 0, 1);
}

// The captures-only list is found another way than the full one (bit masks of
// the enemy pieces and of the pawns with something to do); it must be exactly
// the full list's tactical moves, in the same order, in every position met on
// random games from positions with pawns on both edge files, promotions and
// en passant.
TEST(GenerateMoves, CapturesOnlyAreTheFullListsTacticalMovesInOrder) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r1b1k2r/1P4P1/p6p/1p4p1/P1p3P1/7P/1p4p1/R3K2R w KQkq - 0 1",
  };
  std::mt19937 random(99);
  int positions = 0;
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    for (int game = 0; game < 20; ++game) {
      ResetEngine(fen);
      int side = Root().Side;
      for (int ply = 0; ply < 60; ++ply, side = 1 - side) {
        std::vector<Move> tactical;
        for (const Move& m : Generate(side)) if (m.Tactical) tactical.push_back(m);
        const std::vector<Move> captures = Generate(side, TacticalOnly);
        ASSERT_EQ(captures.size(), tactical.size()) << "ply " << ply;
        for (size_t i = 0; i < captures.size(); ++i)
          ASSERT_TRUE(std::memcmp(&captures[i], &tactical[i], sizeof(Move)) == 0) << "ply " << ply << " move " << i;
        ++positions;
        MoveList legal;
        ListLegalMoves(Root(), side, legal);
        if (legal.Count == 0) break;
        MakeMove(Root(), legal.Moves[random() % legal.Count]);
      }
    }
  }
  EXPECT_GT(positions, 3000);
}

// ---------------------------------------------------------------------------
// The attack test.

struct AttackCase {
  const char* fen;
  int side;
  const char* square;  // "" for the king of side
  bool attacked;
};

TEST(IsAttacked, SeesTheFirstPieceOnEachRay) {
  const AttackCase cases[] = {
      // A black pawn attacks the two squares diagonally below it.
      {"7k/8/8/8/8/8/3p4/4K3 w - - 0 1", White, "e1", true},
      {"7k/8/8/8/8/8/3p4/4K3 w - - 0 1", White, "c1", true},
      {"7k/8/8/8/8/8/3p4/4K3 w - - 0 1", White, "d1", false},
      {"7k/8/8/8/8/8/3p4/4K3 w - - 0 1", White, "e3", false},
      {"7k/8/8/8/8/8/3p4/4K3 w - - 0 1", White, "", true},
      // A white pawn attacks upward only.
      {"k7/8/8/8/3P4/8/8/7K b - - 0 1", Black, "c5", true},
      {"k7/8/8/8/3P4/8/8/7K b - - 0 1", Black, "e5", true},
      {"k7/8/8/8/3P4/8/8/7K b - - 0 1", Black, "d5", false},
      {"k7/8/8/8/3P4/8/8/7K b - - 0 1", Black, "c3", false},
      {"k7/8/8/8/3P4/8/8/7K b - - 0 1", Black, "e3", false},
      // A king reaches one step only.
      {"k7/8/8/8/8/4K3/8/8 b - - 0 1", Black, "e4", true},
      {"k7/8/8/8/8/4K3/8/8 b - - 0 1", Black, "f4", true},
      {"k7/8/8/8/8/4K3/8/8 b - - 0 1", Black, "e5", false},
      // A bishop's ray stops at the first piece, whatever its colour.
      {"k7/8/8/8/1b6/8/3P4/4K3 w - - 0 1", White, "e1", false},
      {"k7/8/8/8/1b6/8/3P4/4K3 w - - 0 1", White, "c3", true},
      {"k7/8/8/8/1b6/8/3P4/4K3 w - - 0 1", White, "d2", true},
      {"k7/8/8/8/1b6/8/8/4K3 w - - 0 1", White, "", true},
      // Knight jumps.
      {"k7/8/8/8/8/5n2/8/K7 w - - 0 1", White, "e1", true},
      {"k7/8/8/8/8/5n2/8/K7 w - - 0 1", White, "g1", true},
      {"k7/8/8/8/8/5n2/8/K7 w - - 0 1", White, "h4", true},
      {"k7/8/8/8/8/5n2/8/K7 w - - 0 1", White, "h3", false},
      // Rook and queen along ranks and files, blocked or not.
      {"7k/8/8/8/8/8/8/q3K3 w - - 0 1", White, "", true},
      {"7k/8/8/8/8/8/8/q2NK3 w - - 0 1", White, "", false},
      {"7k/8/8/8/8/8/8/r3K3 w - - 0 1", White, "", true},
      {"7k/8/8/8/8/8/8/b3K3 w - - 0 1", White, "", false},
      {"7k/8/8/8/8/8/8/r3K3 w - - 0 1", White, "h2", false},
      {"4k3/8/8/8/8/8/8/4R2K b - - 0 1", Black, "", true},
      {"4k3/4p3/8/8/8/8/8/4R2K b - - 0 1", Black, "", false},
      // Own pieces attack nothing.
      {"7k/8/8/8/8/8/8/Q3K3 w - - 0 1", White, "b1", false},
      // The square's own content is not looked at.
      {"k7/r7/8/8/8/8/8/7K w - - 0 1", White, "a4", true},
      {"k7/r7/8/8/N7/8/8/7K w - - 0 1", White, "a4", true},
      {"k7/r7/8/8/n7/8/8/7K w - - 0 1", White, "a4", true},
      {"k7/r7/8/8/n7/8/8/7K w - - 0 1", White, "a3", false},
  };
  for (const AttackCase& c : cases) {
    ResetEngine(c.fen);
    const int square = c.square[0] ? Sq(c.square) : 0;
    EXPECT_EQ(IsAttacked(Root(), c.side, square), c.attacked) << c.fen << " side " << c.side << " '" << c.square << "'";
  }
}

// ---------------------------------------------------------------------------
// Make move.

TEST(MakeMove, EnPassantFlagsLiveForExactlyTheOpponentsNextMove) {
  ResetEngine("4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
  PlayMoves({"e2e4"});
  EXPECT_EQ(Root().Board[Sq("d4")], 198);
  EXPECT_EQ(Root().Board[Sq("e4")], 6);
  EXPECT_EQ(Root().EpCountdown[0], 2);
  EXPECT_EQ(Root().EpCountdown[1], 0);
  EXPECT_EQ(Root().Side, 1);

  PositionSnapshot afterPush;
  Root().TakeSnapshot(afterPush);
  PlayMoves({"e8d8"});
  EXPECT_EQ(Root().EpCountdown[0], 1);
  EXPECT_EQ(Root().Board[Sq("d4")], 198);
  PlayMoves({"e1d1"});
  EXPECT_EQ(Root().Board[Sq("d4")], 134);
  EXPECT_EQ(Root().EpCountdown[0], 0);

  // The flagged pawn that moves itself loses its flags.
  Root().RestoreSnapshot(afterPush);
  PlayMoves({"d4d3"});
  EXPECT_EQ(Root().Board[Sq("d3")], 134);

  // Taking en passant: the pawn behind the target square goes, its slot empties.
  Root().RestoreSnapshot(afterPush);
  PlayMoves({"d4e3"});
  EXPECT_EQ(Root().Board[Sq("e3")], 134);
  EXPECT_EQ(Root().Board[Sq("e4")], 0);
  EXPECT_EQ(Root().Board[Sq("d4")], 0);
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot].Type, 0);
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot].Square, Sq("e4"));
  EXPECT_EQ(Root().PieceLists[Black][FirstPawnSlot].Square, Sq("e3"));

  // A double step with no enemy pawn beside it marks nothing.
  ResetEngine("4k3/8/8/8/p7/8/4P3/4K3 w - - 0 1");
  PlayMoves({"e2e4"});
  EXPECT_EQ(Root().EpCountdown[0], 0);
  EXPECT_EQ(Root().Board[Sq("a4")], 134);
}

TEST(MakeMove, BlackDoubleStepFlagsTheWhitePawnBesideIt) {
  ResetEngine("4k3/3p4/8/4P3/8/8/8/4K3 b - - 0 1");
  PlayMoves({"d7d5"});
  EXPECT_EQ(Root().Board[Sq("e5")], 38);
  EXPECT_EQ(Root().EpCountdown[0], 0);
  EXPECT_EQ(Root().EpCountdown[1], 2);
  ExpectMove(Generated(White, "e5d6", EnPassant), EnPassant, 134, 38, 1);
  PlayMoves({"e5d6"});
  EXPECT_EQ(Root().Board[Sq("d6")], 6);
  EXPECT_EQ(Root().Board[Sq("d5")], 0);
  EXPECT_EQ(Root().PieceLists[Black][FirstPawnSlot].Type, 0);
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot].Square, Sq("d6"));
}

TEST(MakeMove, CastlingMovesKingAndRookAndKeysOnlyTheKing) {
  struct Case {
    const char* fen;
    const char* move;
    int colour;
    const char *kingTo, *rookFrom, *rookTo, *otherRook;  // the other rook keeps its right
    int rookSlot, otherSlot;                             // the slots of the castling rook and the other one
  };
  for (const Case& c : {Case{"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", White, "c1", "a1", "d1", "h1",
                             FirstRookSlot, LastRookSlot},
                        Case{"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8g8", Black, "g8", "h8", "f8", "a8",
                             LastRookSlot, FirstRookSlot}}) {
    SCOPED_TRACE(c.move);
    ResetEngine(c.fen);
    const Position& pos = Root();
    const PositionKey before = pos.CurrentKey;
    const int colourFlag = c.colour == Black ? BlackFlag : 0;
    const int kingFrom = Sq(std::string(c.move, 2));
    MakeMove(Root(), FindMove(c.move));
    EXPECT_EQ(pos.Side, 1 - c.colour);  // MakeMove hands the move over
    EXPECT_EQ(pos.Board[Sq(c.kingTo)], King | colourFlag);
    EXPECT_EQ(pos.Board[Sq(c.rookTo)], Rook | colourFlag);
    EXPECT_EQ(pos.Board[kingFrom], 0);
    EXPECT_EQ(pos.Board[Sq(c.rookFrom)], 0);
    EXPECT_EQ(pos.Board[Sq(c.otherRook)], Rook | UnmovedFlag | colourFlag);
    EXPECT_EQ(pos.PieceLists[c.colour][KingSlot].Square, Sq(c.kingTo));
    EXPECT_EQ(pos.PieceLists[c.colour][c.rookSlot].Square, Sq(c.rookTo));
    EXPECT_EQ(pos.PieceLists[c.colour][c.otherSlot].Square, Sq(c.otherRook));
    const int keyRow = c.colour * 6 + King;
    EXPECT_EQ(pos.CurrentKey, before ^ ZobristTable[keyRow][kingFrom] ^ ZobristTable[keyRow][Sq(c.kingTo)] ^ ZobristSide);
  }
}

TEST(MakeMove, PromotionsChangeTheSlotTypeAndKeyAsAPawn) {
  ResetEngine("5n2/4P3/8/8/8/8/8/K6k w - - 0 1");
  const PositionKey before = Root().CurrentKey;
  PositionSnapshot start;
  Root().TakeSnapshot(start);
  PlayMoves({"e7e8r"});
  EXPECT_EQ(Root().Board[Sq("e8")], 3);
  EXPECT_EQ(Root().Board[Sq("e7")], 0);
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot].Type, Rook);
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot].Square, Sq("e8"));
  EXPECT_EQ(Root().CurrentKey, before ^ ZobristTable[6][Sq("e7")] ^ ZobristTable[6][Sq("e8")] ^ ZobristSide);

  Root().RestoreSnapshot(start);
  PlayMoves({"e7f8n"});
  EXPECT_EQ(Root().Board[Sq("f8")], 5);
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot].Type, Knight);
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot].Square, Sq("f8"));
  EXPECT_EQ(Root().PieceLists[Black][FirstKnightSlot].Type, 0);
  EXPECT_EQ(Root().CurrentKey, before ^ ZobristTable[6][Sq("e7")] ^ ZobristTable[6][Sq("f8")] ^ ZobristSide);

  ResetEngine("4k3/8/8/8/8/8/1p6/R3K3 b - - 0 1");
  PlayMoves({"b2a1q"});
  EXPECT_EQ(Root().Board[Sq("a1")], 130);
  EXPECT_EQ(Root().PieceLists[Black][FirstPawnSlot].Type, Queen);
  EXPECT_EQ(Root().PieceLists[White][FirstRookSlot].Type, 0);
}

TEST(MakeMove, CaptureEmptiesTheVictimsSlotAndDropsTheMoversFlags) {
  ResetEngine("r3k3/8/8/8/8/8/8/R3K3 w Qq - 0 1");
  PlayMoves({"a1a8"});
  EXPECT_EQ(Root().Board[Sq("a8")], 3);
  EXPECT_EQ(Root().Board[Sq("a1")], 0);
  EXPECT_EQ(Root().PieceLists[White][FirstRookSlot].Square, Sq("a8"));
  EXPECT_EQ(Root().PieceLists[Black][FirstRookSlot].Type, 0);
  EXPECT_EQ(Root().PieceLists[Black][FirstRookSlot].Square, Sq("a8"));  // stale, but kept
  EXPECT_EQ(Root().Board[Sq("e1")], 9);
  EXPECT_FALSE(HasMove(White, "e1c1"));
}

TEST(MakeMove, KingMoveEndsBothCastlingsRookMoveOnlyItsOwn) {
  ResetEngine("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  PlayMoves({"e1f1", "e8d8", "f1e1", "d8e8"});
  EXPECT_EQ(Root().Board[Sq("e1")], 1);
  EXPECT_FALSE(HasMove(White, "e1c1"));
  EXPECT_FALSE(HasMove(White, "e1g1"));

  ResetEngine("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  PlayMoves({"h1g1", "a8b8", "g1h1", "b8a8"});
  EXPECT_EQ(Root().Board[Sq("h1")], 3);
  EXPECT_EQ(Root().Board[Sq("a1")], 11);
  EXPECT_TRUE(HasMove(White, "e1c1"));
  EXPECT_FALSE(HasMove(White, "e1g1"));
  EXPECT_FALSE(HasMove(Black, "e8c8"));
  EXPECT_TRUE(HasMove(Black, "e8g8"));
}

TEST(MakeMove, SlotsFollowThePiecesTheyName) {
  // After any sequence, every slot in use names a square holding its type and
  // colour (and the rest of what a whole position is).
  ResetEngine();
  PlayMoves({"e2e4", "d7d5", "e4d5", "d8d5", "b1c3", "d5a5", "d2d4", "c7c6", "g1f3", "c8g4",
             "f1e2", "e7e6", "e1g1", "b8d7", "c1d2", "e8c8"});
  EXPECT_EQ(Root().Fault(), "");
  EXPECT_EQ(Root().PieceLists[White][KingSlot].Square, Sq("g1"));
  EXPECT_EQ(Root().PieceLists[White][LastRookSlot].Square, Sq("f1"));
  EXPECT_EQ(Root().PieceLists[Black][KingSlot].Square, Sq("c8"));
  EXPECT_EQ(Root().PieceLists[Black][FirstRookSlot].Square, Sq("d8"));
  EXPECT_EQ(Root().PieceLists[Black][QueenSlot].Square, Sq("a5"));
  EXPECT_EQ(Root().PieceLists[White][FirstPawnSlot + 4].Type, 0);  // the e-pawn, taken on d5
}

// ---------------------------------------------------------------------------
// The position's check of itself.

// Each way of breaking a whole position is found, and the sentence names it.
// The position has castling rights, an en-passant right and pieces at home.
TEST(PositionFault, NamesEachKindOfCorruption) {
  struct Corruption {
    const char* named;  // part of the sentence
    void (*corrupt)();
  };
  const Corruption cases[] = {
      {"Terms.Material[white] is", [] { Root().Terms.Material[White] += 1; }},
      {"Terms.Development[black] is 36,",
       [] { Root().Terms.Development[Black] -= HomeCost[Black][FirstKnightSlot][Sq("b8")]; }},
      {"Terms.Bits[white][1] is", [] { Root().Terms.Bits[White][PawnBits] ^= SquareBit(Sq("e5")); }},
      {"Terms.Pieces[black] is 15,", [] { --Root().Terms.Pieces[Black]; }},
      {"Occupied is", [] { Root().Occupied ^= SquareBit(Sq("e4")); }},
      {"PieceBits[14] is", [] { Root().PieceBits[BitsRow(Black, Pawn)] ^= SquareBit(Sq("d5")); }},
      {"CurrentKey is", [] { Root().CurrentKey ^= ZobristSide; }},
      {"white slot 7 (knight) names c3, which holds code 0",
       [] { Root().PieceLists[White][FirstKnightSlot].Square = Sq("c3"); }},
      {"white slot 2 (queen) names d1, which holds code 5", [] { Root().Board[Sq("d1")] = Knight; }},
      {"black slot 2 names square 0,", [] { Root().PieceLists[Black][QueenSlot].Square = 0; }},
      {"white slot 5 holds a knight,", [] { Root().PieceLists[White][FirstBishopSlot].Type = Knight; }},
      {"SlotOn[g1] is 8, not white slot 7,",
       [] { std::swap(Root().PieceLists[White][FirstKnightSlot].Square, Root().PieceLists[White][LastKnightSlot].Square); }},
      {"SlotOn[e5] is 0, not white slot", [] { Root().SlotOn[Sq("e5")] = 0; }},
      {"SlotOn[e4] is 9, but", [] { Root().SlotOn[Sq("e4")] = FirstPawnSlot; }},
      {"b1 holds code 13,", [] { Root().Board[Sq("b1")] |= UnmovedFlag; }},
      {"e5 holds code 78,", [] { Root().Board[Sq("e5")] |= UnmovedFlag; }},
      {"white has 2 kings on the board and 1 in its king slot",
       [] {
         Root().PutCode(Sq("e4"), King);
         Root().Occupied |= SquareBit(Sq("e4"));
       }},
      {"a white pawn may take en passant while EpCountdown[black] is 0", [] { Root().EpCountdown[Black] = 0; }},
  };
  for (const Corruption& c : cases) {
    ResetEngine("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
    ASSERT_EQ(Root().Fault(FullKey(Root())), "");
    c.corrupt();
    const std::string fault = Root().Fault(FullKey(Root()));
    EXPECT_NE(fault.find(c.named), std::string::npos) << fault;
  }
}

// The builds that check the position stop at the first move or restore that
// leaves it broken, saying what broke.
TEST(PositionFault, MovesAndRestoresAreCheckedWhereTheBuildChecks) {
  if (!CheckPosition) GTEST_SKIP() << "this build does not check the position";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ResetEngine();
  const Move move = FindMove("e2e4");
  EXPECT_DEATH(
      {
        Root().Terms.Development[White] += 1;
        MakeMove(Root(), move);
      },
      "not whole: Terms.Development\\[white\\]");
  PositionSnapshot broken;
  Root().TakeSnapshot(broken);
  broken.SlotOn[Sq("e2")] = 0;
  EXPECT_DEATH(Root().RestoreSnapshot(broken), "not whole: SlotOn\\[e2\\]");
}

// ---------------------------------------------------------------------------
// A position record of one's own: the routines work on the record they are
// given, and the engine's root position is not touched.

TEST(PositionRecord, ARecordOfItsOwnLeavesTheRootAlone) {
  ResetEngine();
  PositionSnapshot rootBefore;
  Root().TakeSnapshot(rootBefore);
  const std::string kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

  Position own{};
  ASSERT_TRUE(SetFEN(own, kiwipete));
  EXPECT_EQ(own.Fault(FullKey(own)), "");
  EXPECT_EQ(Perft(own, 2, own.Side), 2039u);
  Move castle;
  ASSERT_TRUE(FindLegalMove(own, own.Side, Sq("e1"), Sq("g1"), 0, castle));
  const PositionKey keyBefore = own.CurrentKey;
  MakeMove(own, castle);
  EXPECT_EQ(own.Side, Black) << "MakeMove hands the move over";
  EXPECT_EQ(own.Fault(keyBefore ^ ZobristTable[1][Sq("e1")] ^ ZobristTable[1][Sq("g1")] ^ ZobristSide), "");
  EXPECT_EQ(own.Board[Sq("f1")], Rook);

  const PositionSnapshot& root = Root();
  EXPECT_EQ(std::memcmp(&root, &rootBefore, sizeof rootBefore), 0) << "the root's board, lists, key and side";
  EXPECT_EQ(Root().GameMoveCount, 0);
  EXPECT_EQ(Perft(Root(), 2, Root().Side), 400u);

  // The same position set up in either record gives the same moves and score.
  ResetEngine(kiwipete);
  Position twin{};
  ASSERT_TRUE(SetFEN(twin, kiwipete));
  MoveList inRoot, inTwin;
  GenerateMoves(Root(), White, AllMoves, inRoot);
  GenerateMoves(twin, White, AllMoves, inTwin);
  ASSERT_EQ(inRoot.Count, inTwin.Count);
  EXPECT_EQ(std::memcmp(inRoot.Moves, inTwin.Moves, inRoot.Count * sizeof(Move)), 0);
  EXPECT_EQ(Evaluate(twin, Black), Evaluate(Root(), Black));
}

}  // namespace
