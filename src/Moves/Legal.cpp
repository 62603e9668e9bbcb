// Moves: the legal moves that answers and book lines name, and perft.
#include "Moves/Moves.h"
#include "Rays.h"

inline namespace TARNWICK_NAMESPACE {

using namespace Rays;

// FindLegalMove(): for answers and book moves, which must be legal.
bool FindLegalMove(Position& pos, int side, int from, int to, int promotion, Move& move) {
  const auto named = [&](const Move& m) {
    if (m.From != from || m.To != to) return false;
    return !promotion || (IsPromotionKind(m.Kind) && m.Piece == promotion);
  };
  return !VisitLegalMoves(pos, side, named, [&](const Move& m) {
    move = m;
    return false;
  });
}

bool FindLegalMove(Position& pos, int side, const Move& wanted, Move& move) {
  const int promotion = IsPromotionKind(wanted.Kind) ? wanted.Piece : 0;
  return FindLegalMove(pos, side, wanted.From, wanted.To, promotion, move);
}

namespace {

// The pieces of side that stand alone between its king and an enemy rook,
// bishop or queen that moves along that line: moving them may expose the king.
uint64_t PinnedPieces(const Position& pos, int side) {
  const int king = pos.PieceLists[side][KingSlot].Square;
  const uint64_t* enemy = &pos.PieceBits[BitsRow(1 - side, NoPiece)];
  const uint64_t own = PiecesOf(pos, side);
  uint64_t pinned = 0;
  const auto look = [&](const int (&rays)[4], uint64_t sliders) {
    for (int d : rays) {
      const uint64_t ray = RayMask[king][d];
      if (!(ray & sliders)) continue;
      const int first = FirstPiece(pos, king, d);
      const uint64_t beyond = ray & pos.Occupied & ~SquareBit(first);
      if ((SquareBit(first) & own) && beyond && (SquareBit(NearestOnRay(beyond, d)) & sliders))
        pinned |= SquareBit(first);
    }
  };
  look(StraightRays, enemy[Queen] | enemy[Rook]);
  look(DiagonalRays, enemy[Queen] | enemy[Bishop]);
  return pinned;
}

}  // namespace

// ListLegalMoves(): for the tools and the tests, which want the moves as a list.
void ListLegalMoves(Position& pos, int side, MoveList& legal) {
  legal.Count = 0;
  VisitLegalMoves(pos, side, [&](const Move& move) {
    legal.Moves[legal.Count++] = move;
    return true;
  });
}

// Perft(): counts the leaves of the legal move tree with the search's own
// generate / make / attack-test / restore cycle. On the last ply a move that
// cannot expose its own king (not in check, not a king move, not en passant,
// not a pinned piece) is counted without being played.
uint64_t Perft(Position& pos, int depth, int side) {
  uint64_t nodes = 0;
  if (depth <= 1) {
    // Out of check, a move that cannot expose the king is counted unplayed;
    // in check, a move whose answer the board gives (CheckEvasions, as in the
    // search). The others are played and tested. The count stays in a
    // register: as a variable that the walk's callbacks shared, it went
    // through memory at every move.
    const bool inCheck = IsAttacked(pos, side, OwnKing);
    const uint64_t unsafe =
        inCheck ? ~uint64_t{0} : PinnedPieces(pos, side) | SquareBit(pos.PieceLists[side][KingSlot].Square);
    const CheckEvasions evasions(pos, side, inCheck);
    MoveList list;
    GenerateMoves(pos, side, AllMoves, list);
    PositionSnapshot snapshot;
    pos.TakeSnapshot(snapshot);
    uint64_t leaves = 0;
    for (int i = 0; i < list.Count; ++i) {
      const Move& move = list.Moves[i];
      if (!(SquareBit(move.From) & unsafe) && move.Kind != EnPassant) {
        ++leaves;
        continue;
      }
      const CheckEvasions::Verdict verdict = evasions.LeavesKingAttacked(move);
      if (verdict != CheckEvasions::Unknown) {
        leaves += verdict == CheckEvasions::No;
        continue;
      }
      MakeMove(pos, move);
      leaves += !IsAttacked(pos, side, OwnKing);
      pos.RestoreSnapshot(snapshot);
    }
    return leaves;
  }
  VisitLegalMoves(pos, side, [&](const Move&) {
    nodes += depth <= 1 ? 1 : Perft(pos, depth - 1, 1 - side);
    return true;
  });
  return nodes;
}

}  // inline namespace TARNWICK_NAMESPACE
