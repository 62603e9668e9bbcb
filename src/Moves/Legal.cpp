// Moves: the legal moves that answers and book lines name, and perft.
#include "Moves.h"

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

// Perft(): counts the leaves of the legal move tree with the search's own
// generate / make / attack-test / restore cycle.
uint64_t Perft(int depth, int side) {
  MoveList list;
  GenerateMoves(side, 1, list);
  PositionSnapshot snapshot;
  TakeSnapshot(snapshot);
  uint64_t nodes = 0;
  for (int i = 0; i < list.Count; ++i) {
    MakeMove(list.Moves[i]);
    if (!IsAttacked(side, 0)) nodes += depth <= 1 ? 1 : Perft(depth - 1, 1 - side);
    RestoreSnapshot(snapshot);
  }
  return nodes;
}
