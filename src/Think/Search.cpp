// Think: searches (placeholder).
#include "Think.h"
#include "Util.h"

PositionKey PathKeys[MaxPly + 1];
Line RootLine;
uint8_t IterationDepth;
uint8_t PartialIterationUsable;
double SearchStart, SearchNow;
int32_t Elapsed, TimeBudget, NodeCount, NodesPerSecond;
uint8_t SelDepth;
int32_t LastRootScore, PrevRootScore;
bool SearchOutput = true;

std::string MoveText(const Move& move, bool withPromotion) {
  std::string text = std::string(SquareNames[move.From]) + SquareNames[move.To];
  if (withPromotion && (move.Kind == Promotion || move.Kind == PromotionCapture)) text += " qrbn"[move.Piece - 1];
  return text;
}
