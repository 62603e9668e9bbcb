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
  if (depth <= 1 && !IsAttacked(pos, side, OwnKing)) {
    // A move that cannot expose the king is counted as it is picked, unplayed.
    const uint64_t unsafe = PinnedPieces(pos, side) | SquareBit(pos.PieceLists[side][KingSlot].Square);
    const auto mayExpose = [&](const Move& move) {
      const bool may = (SquareBit(move.From) & unsafe) || move.Kind == EnPassant;
      if (!may) ++nodes;
      return may;
    };
    VisitLegalMoves(pos, side, mayExpose, [&](const Move&) {
      ++nodes;
      return true;
    });
    return nodes;
  }
  VisitLegalMoves(pos, side, [&](const Move&) {
    nodes += depth <= 1 ? 1 : Perft(pos, depth - 1, 1 - side);
    return true;
  });
  return nodes;
}

}  // inline namespace TARNWICK_NAMESPACE
