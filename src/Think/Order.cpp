// Think: move ordering (placeholder).
#include "Think.h"
void OrderMoves(const MoveList&, int, int, MoveOrder&) {}
void SortMoveOrder(MoveOrder&, int, int) {}
