// Moves: the legal moves that answers and book lines name, and perft.
#include "Moves.h"
#include "Rays.h"

inline namespace TARNWICK_NAMESPACE {

using namespace Rays;

// FindLegalMove(): for answers and book moves, which must be legal.
bool FindLegalMove(int side, int from, int to, int promotion, Move& move) {
  MoveList list;
  GenerateMoves(side, 1, list);
  PositionSnapshot snapshot;
  TakeSnapshot(snapshot);
  for (int i = 0; i < list.Count; ++i) {
    const Move& m = list.Moves[i];
    if (m.From != from || m.To != to) continue;
    if (promotion && !((m.Kind == Promotion || m.Kind == PromotionCapture) && m.Piece == promotion)) continue;
    MakeMove(m);
    const bool legal = !IsAttacked(side, 0);
    RestoreSnapshot(snapshot);
    if (legal) {
      move = m;
      return true;
    }
  }
  return false;
}

bool FindLegalMove(int side, const Move& wanted, Move& move) {
  const int promotion = wanted.Kind == Promotion || wanted.Kind == PromotionCapture ? wanted.Piece : 0;
  return FindLegalMove(side, wanted.From, wanted.To, promotion, move);
}

namespace {

// The pieces of side that stand alone between its king and an enemy rook,
// bishop or queen that moves along that line: moving them may expose the king.
uint64_t PinnedPieces(int side) {
  const int king = PieceLists[side][KingSlot].Square;
  const uint64_t* enemy = &PieceBits[BitsRow(1 - side, NoPiece)];
  const uint64_t own = PiecesOf(side);
  uint64_t pinned = 0;
  const auto look = [&](const int (&rays)[4], uint64_t sliders) {
    for (int d : rays) {
      const uint64_t ray = RayMask[king][d];
      if (!(ray & sliders)) continue;
      const int first = FirstPiece(king, d);
      const uint64_t beyond = ray & Occupied & ~SquareBit(first);
      if ((SquareBit(first) & own) && beyond && (SquareBit(NearestOnRay(beyond, d)) & sliders))
        pinned |= SquareBit(first);
    }
  };
  look(StraightRays, enemy[Queen] | enemy[Rook]);
  look(DiagonalRays, enemy[Queen] | enemy[Bishop]);
  return pinned;
}

}  // namespace

// Perft(): counts the leaves of the legal move tree with the search's own
// generate / make / attack-test / restore cycle. On the last ply a move that
// cannot expose its own king (not in check, not a king move, not en passant,
// not a pinned piece) is counted without being played.
uint64_t Perft(int depth, int side) {
  MoveList list;
  GenerateMoves(side, 1, list);
  PositionSnapshot snapshot;
  TakeSnapshot(snapshot);
  uint64_t nodes = 0;
  if (depth <= 1 && !IsAttacked(side, 0)) {
    const uint64_t unsafe = PinnedPieces(side) | SquareBit(PieceLists[side][KingSlot].Square);
    for (int i = 0; i < list.Count; ++i) {
      const Move& move = list.Moves[i];
      if (!(SquareBit(move.From) & unsafe) && move.Kind != EnPassant) {
        ++nodes;
        continue;
      }
      MakeMove(move);
      if (!IsAttacked(side, 0)) ++nodes;
      RestoreSnapshot(snapshot);
    }
    return nodes;
  }
  for (int i = 0; i < list.Count; ++i) {
    MakeMove(list.Moves[i]);
    if (!IsAttacked(side, 0)) nodes += depth <= 1 ? 1 : Perft(depth - 1, 1 - side);
    RestoreSnapshot(snapshot);
  }
  return nodes;
}

}  // inline namespace TARNWICK_NAMESPACE
