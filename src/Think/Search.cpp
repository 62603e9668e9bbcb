// Think: the searches (quiescence, alpha-beta, root) and the poll that every
// search node runs first.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Arch.h"
#ifdef TARNWICK_AVX512
#include <immintrin.h>
#endif

#include "Eval.h"
#include "Hash.h"
#include "History.h"
#include "Moves/Moves.h"
#include "Think/Think.h"
#include "Util.h"

inline namespace TARNWICK_NAMESPACE {

// ClearGoParams(): at the start of every "go".
void Search::ClearGoParams() {
  GoParams.depth = 0;
  GoParams.movetime = 0;
  GoParams.wtime = 0;
  GoParams.btime = 0;
  GoParams.winc = 0;
  GoParams.binc = 0;
  GoParams.mate = 0;
  GoParams.infinite = false;
  GoParams.movestogo = 0;
  GoParams.nodes = 0;
  GoParams.ponder = false;
  GoParams.clock = false;
  GoParams.ponderOption = false;
  WoForce = false;
}

namespace {

constexpr int32_t NullMoveReduction = 4;
constexpr int32_t FutilityMargin = 50;
constexpr int32_t StaticReductionMargin = 900;
constexpr int32_t HistoryReduceOne = 9830;   // below this history score: one ply less
constexpr int32_t HistoryReduceTwo = 4915;   // below this (and depth 7+): two plies less
// The lazy static evaluation not computed yet: a value no score takes.
constexpr int32_t NoScore = std::numeric_limits<int32_t>::min();

// Generates all of the side to move's moves into the ply's buffers and scores
// them for NextInOrder.
inline StackEntry& GenerateInOrder(Search& search, int ply, HashMove hashMove) {
  StackEntry& entry = search.StackAt(ply);
  const Position& pos = search.Pos;
  GenerateMoves(pos, pos.Side, AllMoves, entry.List);
  ScoreMoves(pos, entry.List, pos.Side, search.History.KillersAt(ply), hashMove, entry.Order);
  return entry;
}

// The same for quiescence: captures and promotions only, and no hash move.
inline StackEntry& GenerateTacticalInOrder(Search& search, int ply) {
  StackEntry& entry = search.StackAt(ply);
  const Position& pos = search.Pos;
  GenerateMoves(pos, pos.Side, TacticalOnly, entry.List);
  ScoreTacticalMoves(pos, entry.List, entry.Order);
  return entry;
}

// The moves of an alpha-beta node in search order. The first move often ends
// the node; when FirstInOrder can name it, the whole list is generated, scored
// and sorted only if the search goes past it.
class NodeMoves {
 public:
  NodeMoves(Search& search, int ply, HashMove hashMove)
      : search_(search), ply_(ply), buffers_(search.StackAt(ply)), hashMove_(hashMove) {
    listed_ = !FirstInOrder(search.Pos, search.Pos.Side, hashMove, buffers_.List, first_);
    if (listed_) GenerateInOrder(search, ply, hashMove);
  }

  // The k-th move to try, k = 0, 1, ... in turn; false past the last.
  bool Next(int k, Move& move) {
    if (!listed_) {
      if (k == 0) {
        move = first_;
        return true;
      }
      GenerateInOrder(search_, ply_, hashMove_);
      NextInOrder(buffers_.Order, 0);  // first_ again, already searched
      listed_ = true;
    }
    if (k >= buffers_.List.Count) return false;
    move = buffers_.List.Moves[NextInOrder(buffers_.Order, k)];
    return true;
  }

  Move* LegalMoves() { return buffers_.LegalMoves; }

 private:
  Search& search_;
  int ply_;
  StackEntry& buffers_;
  HashMove hashMove_;
  bool listed_;
  Move first_{};
};

}  // namespace

namespace {

// PollSearch's work, in line in the searches, which run it at every node.
inline bool Poll(Search& search, int ply) {
  ++search.NodeCount;
  if (search.NodeCount % ClockInterval == 0) search.ReadClock();
  if (search.SafetyLimit != 0 && search.NodeCount % SafetyInterval == 0) search.CheckSafety();
#ifdef TARNWICK_ONE_THREAD
  // Not under bench, which natively keeps the command loop waiting too.
  if (search.SearchOutput && search.NodeCount % SafetyInterval == 0 && PollCommands(search, false)) search.StopSearch();
#endif
  if (search.Stopped()) return true;
  if (search.NodeCount == search.GoParams.nodes) search.Stop();
  if (ply > search.SelDepth) search.SelDepth = static_cast<uint8_t>(ply);
  return false;
}

}  // namespace

// PollSearch(): quiescence nodes ignore its answer and go on. The node that
// reaches the node limit raises the stop but is still searched itself.
bool Search::PollSearch(int ply) { return Poll(*this, ply); }

namespace {

// " time <ms> nps <nodes a second>" of a report: since the search began, on its
// own clock (a monotonic one) and its node count.
std::string TimeAndSpeedText(const Search& search) {
  const int64_t ms = std::max<int64_t>(0, static_cast<int64_t>(ClockMs() - search.SearchStart));
  const int64_t nps = static_cast<int64_t>(search.NodeCount) * 1000 / std::max<int64_t>(ms, 1);
  return " time " + std::to_string(ms) + " nps " + std::to_string(nps);
}

// The extensions of principal-variation nodes: recaptures of equal value and
// pawns arriving on their seventh rank, ours or the opponent's just before.
int PvExtensions(const Move& move, const Move& previous) {
  int ext = 0;
  if (move.Kind == Capture && previous.Kind == Capture && PieceValue[TypeOf(move.Piece)] == PieceValue[TypeOf(previous.Piece)] &&
      PieceValue[TypeOf(move.Piece)] != PieceValue[Pawn])
    ++ext;
  if ((move.Kind == Quiet || move.Kind == Capture) && move.Extra != 0) ++ext;
  if ((previous.Kind == Quiet || previous.Kind == Capture) && previous.Extra != 0) ++ext;
  return ext;
}

// A table score of exactly +-Infinity is a mate whose distance was not kept: it
// is re-based on the ply that reads it, as a mate at the next ply. Any other
// mate score counts from its own position (StoreLine keeps it so) and is
// moved to count from this search's root again.
int32_t ScoreFromTable(int32_t score, int ply) {
  if (score == Infinity) return MateIn(ply + 1);
  if (score == -Infinity) return MatedIn(ply + 1);
  if (score > MateScore) return score - ply;
  if (score < -MateScore) return score + ply;
  return score;
}

// Whether the move just made ends the game by the fifty-move rule: the clock
// has reached its limit and the move is not checkmate (which takes precedence).
// Only a move that gives check can mate, so the replies are looked for then alone.
bool FiftyMoveDraw(Position& pos, bool givesCheck) {
  if (pos.RuleClock < FiftyMoveLimit) return false;
  return !givesCheck || !VisitLegalMoves(pos, pos.Side, [](const Move&) { return false; });
}

// A move that leaves the own king attacked is worth losing the king at the next
// ply; a move that repeats a position for the third time is a draw (and that
// overrides the first), and so is a legal move that ends the game by the
// fifty-move rule. Either way the move is not searched: true, with value set.
// key is the position's after the move, which stands on the board unless the
// move left the own king attacked.
bool ScoredWithoutSearch(Search& search, PositionKey key, bool selfCheck, bool givesCheck, bool nullSearch, int ply,
                         int32_t& value) {
  bool scored = false;
  if (selfCheck) {
    scored = true;
    value = IllegalMoveScore(ply);
  }
  if (!nullSearch &&
      (search.IsRepetition(ply, key) || (!selfCheck && FiftyMoveDraw(search.Pos, givesCheck)))) {
    scored = true;
    value = 0;
  }
  return scored;
}

// Plays the first moves of line, at most most of them, one after another from
// pos with side to move, as far as each is legal; after each, visit(n) sees
// the n-th (from 0) standing on the board, and the walk stops when it returns
// false. pos is left as it was; the moves played.
template <typename Visit>
int WalkLegalLine(Position& pos, const Line& line, int side, int most, Visit&& visit) {
  PositionSnapshot snapshot;
  pos.TakeSnapshot(snapshot);
  int n = 0;
  for (Move legal; n < most && FindLegalMove(pos, side, line.Moves[n], legal); side = 1 - side) {
    MakeMove(pos, legal);
    if (!visit(n++)) break;
  }
  pos.RestoreSnapshot(snapshot);
  return n;
}

// Whether the last of the line's positions (keys[0] the root, keys[i] after
// its i-th move) stands for the third time in the game since its last
// irreversible move and on the line: the game is drawn there, whatever the
// search saw. A position counts as the same with the same key and the same
// side to move. GameKeys ends with the root's key, which keys[0] counts.
bool ThirdOccurrence(const Position& pos, const PositionKey* keys, int last) {
  int count = 0;
  for (int i = last - 2; i >= 0; i -= 2) count += keys[i] == keys[last];
  for (int k = pos.ReversibleCount - 2, before = 1; k >= 0; --k, ++before)
    count += pos.GameKeys[k] == keys[last] && (last + before) % 2 == 0;
  return count >= 2;
}

// The best line as this iteration proved it, as far as its moves are legal
// from the root and the game goes on after them: a third occurrence or the
// fifty-move rule ends it.
std::string ReportedLineText(Position& pos, const Line& line, int side) {
  PositionKey keys[MaxLine + 1];
  keys[0] = pos.CurrentKey;
  std::string text;
  WalkLegalLine(pos, line, side, line.Proved, [&](int n) {
    keys[n + 1] = pos.CurrentKey;
    text += MoveText(line.Moves[n], true) + " ";
    return !ThirdOccurrence(pos, keys, n + 1) && pos.RuleClock < FiftyMoveLimit;
  });
  return text;
}

// A move scored without a search below it: the child line holds no
// continuation of it (a null move's reply, or at the root the line of the move
// before). A repetition is a score of its own and ends the line with the move;
// a move that leaves the own king attacked is no part of a line, and a pruned
// move's value is a bound.
inline void EndLineAtUnsearchedMove(Line& line, bool selfCheck, bool repetition) {
  line.Proved = selfCheck ? 0 : 1;
  line.Complete = repetition && !selfCheck;
}

}  // namespace

// LegalLineLength(): for the reports and the answer. The line may go on past a
// mate (a node where every move was illegal keeps the first one it tried) or
// take up a move of the null-move search's side; the search keeps it as it is,
// but what a GUI reads must be moves it can play.
int LegalLineLength(Position& pos, const Line& line, int side) {
  return WalkLegalLine(pos, line, side, line.Length, [](int) { return true; });
}

// MoveText(): UCI move text.
std::string MoveText(const Move& move, bool withPromotion) {
  std::string text = std::string(SquareNames[move.From]) + SquareNames[move.To];
  if (withPromotion && IsPromotionKind(move.Kind) && move.Piece >= Queen &&
      move.Piece <= Knight)
    text += "qrbn"[move.Piece - Queen];
  return text;
}

// ScoreText(): "mate N" from the distance to mate in moves, else "cp N".
std::string ScoreText(int32_t score) {
  if (score > MateScore) return "mate " + std::to_string(MateMoves(score));
  if (score < -MateScore) return "mate -" + std::to_string(MateMoves(score));
  return "cp " + std::to_string(score);
}

void ClearLine(Line& line) {
  line.Length = 0;
  line.Proved = 0;
  line.Complete = 0;
}

// PrependMove(): line := move followed by child; a line keeps at most 50 moves.
// The move is proved, and so is as much of the child line as the child's
// score rests on.
void PrependMove(const Line& child, Line& line, const Move& move) {
  const int n = std::min<int>(child.Length, MaxLine - 1);
  std::memmove(&line.Moves[1], &child.Moves[0], static_cast<size_t>(n) * sizeof(Move));
  line.Moves[0] = move;
  line.Length = static_cast<uint8_t>(n + 1);
  line.Proved = static_cast<uint8_t>(child.Complete ? std::min<int>(child.Proved, n) + 1 : 1);
  line.Complete = child.Complete;
}

#ifdef TARNWICK_AVX512
namespace {

// How many of keys[0..n-1] are key, eight at a time. A repetition is rare,
// so every key is looked at: deep in an ending the path is long, and the loop
// that stops at the second match takes a branch per key.
inline int CountKey(const PositionKey* keys, int n, PositionKey key) {
  const __m512i wanted = _mm512_set1_epi64(static_cast<long long>(key));
  int count = 0;
  for (int i = 0; i < n; i += 8) {
    const __mmask8 inRange = n - i >= 8 ? 0xFF : static_cast<__mmask8>((1u << (n - i)) - 1);
    count += __builtin_popcount(_mm512_mask_cmpeq_epi64_mask(inRange, _mm512_maskz_loadu_epi64(inRange, keys + i), wanted));
  }
  return count;
}

}  // namespace

// IsRepetition(): every move of the searches: the path's keys from ply 1 to
// ply - 2, and the game's since its last irreversible move.
bool Search::IsRepetition(int ply, PositionKey key) const {
  const int onPath = ply >= 4 ? CountKey(&PathKeys[1], ply - 2, key) : 0;
  return onPath + CountKey(Pos.GameKeys, Pos.ReversibleCount, key) >= 2;
}
#else
// IsRepetition(): every move of the searches.
bool Search::IsRepetition(int ply, PositionKey key) const {
  const Position& pos = Pos;
  int count = 0;
  if (ply >= 4) {
    for (int j = ply - 2; j >= 1; --j)
      if (PathKeys[j] == key && ++count == 2) return true;
  }
  for (int k = pos.ReversibleCount - 1; k >= 0; --k)
    if (pos.GameKeys[k] == key && ++count == 2) return true;
  return false;
}
#endif

// Quiesce(): captures and promotions until the position is quiet; the static
// evaluation stands in for the quiet moves.
int32_t Search::Quiesce(int32_t alpha, int32_t beta, int ply) {
  Position& pos = Pos;
  const int side = pos.Side;
  Poll(*this, ply);

  const int32_t standPat = Evaluate(pos, side, PawnCache);
  if (standPat > alpha) alpha = standPat;
  if (alpha >= beta) return alpha;

  StackEntry& buffers = GenerateTacticalInOrder(*this, ply);
  const MoveList& list = buffers.List;
  MoveOrder& order = buffers.Order;
  const int count = list.Count;
  if (count == 0) return alpha;
  PositionSnapshot snapshot;
  pos.TakeSnapshot(snapshot);

  for (int k = 0; k < count; ++k) {
    const Move& move = list.Moves[NextInOrder(order, k)];
    MakeMove(pos, move);
    PrefetchPawnEntry(pos, PawnCache);  // the child evaluates first
    pos.LastMove = move;
    const int32_t score =
        IsAttacked(pos, side, OwnKing) ? IllegalMoveScore(ply) : -Quiesce(-beta, -alpha, ply + 1);
    pos.RestoreSnapshot(snapshot);
    if (score > alpha) {
      alpha = score;
      if (alpha >= beta) return alpha;
    }
  }
  return alpha;
}

namespace {

// An alpha-beta node at no depth left, or past the deepest ply, is a leaf. Its
// score is the search's own: a line ends there.
inline bool IsLeaf(int depth, int ply) { return depth == 0 || ply > MaxPly; }
inline int32_t LeafScore(Search& search, int32_t alpha, int32_t beta, int ply, Line& line) {
  line.Complete = 1;
  return search.WoForce ? Evaluate(search.Pos, search.Pos.Side, search.PawnCache) : search.Quiesce(alpha, beta, ply);
}

// An alpha-beta child: a leaf goes straight to its evaluation, without the
// entry and exit of a full node, which save and restore most registers;
// about half the children are leaves.
inline int32_t SearchChild(Search& search, int32_t alpha, int32_t beta, int depth, int ply, Line& line,
                           NodeKind kind) {
  if (IsLeaf(depth, ply)) return LeafScore(search, alpha, beta, ply, line);
  return search.AlphaBeta(alpha, beta, depth, ply, line, kind);
}

}  // namespace

// AlphaBeta(): a node below the root, principal-variation style.
int32_t Search::AlphaBeta(int32_t alpha, int32_t beta, int depth, int ply, Line& line, NodeKind kind) {
  Position& pos = Pos;
  const int side = pos.Side;
  const bool pvNode = kind.Pv, inCheck = kind.InCheck, nullSearch = kind.AfterNullMove;
  // Step 1. Leaf (its callers in the search have taken leaves already).
  if (IsLeaf(depth, ply)) return LeafScore(*this, alpha, beta, ply, line);

  // Step 2. Count the node and poll the limits.
  if (Poll(*this, ply)) return beta;

  // Steps 3-4. Transposition table: a cutoff off the principal variation, else the move to try first.
  const HashEntry* entry = Table->ProbeHash(pos.CurrentKey);
  if (entry && !pvNode && ply >= 2 && entry->Depth >= depth) {
    const int32_t score = ScoreFromTable(entry->Score, ply);
    if (entry->Bound == BoundExact) return score;
    if (entry->Bound == BoundUpper && score <= alpha) return score;
    if (entry->Bound == BoundLower && score >= beta) return score;
  }

  // Step 5. Setup.
  int32_t best = -Infinity;
  uint8_t bound = BoundUpper;
  Move bestMove{};
  int legalCount = 0;
  int32_t staticEval = NoScore;
  NodeMoves moves(*this, ply, HashMoveOf(entry));
  PositionSnapshot snapshot;
  pos.TakeSnapshot(snapshot);
  const Move previous = snapshot.LastMove;
  Move* legalMoves = moves.LegalMoves();
  const CheckEvasions evasions(pos, side, inCheck);

  Move move;
  for (int k = 0; moves.Next(k, move); ++k) {
    const bool quiet = move.Tactical == 0;

    // Step 6. The static evaluation, once, for the pruning of quiet moves near the leaves.
    if (!pvNode && depth >= 2 && depth <= 5 && !inCheck && quiet && staticEval == NoScore)
      staticEval = Evaluate(pos, side, PawnCache);

    // Step 7. Play the move. In check, most moves leave the king attacked, which
    // the board tells at once: such a move is not played. The child probes the
    // table first, or at depth 1 goes to quiescence, which evaluates first: its
    // entry is fetched meanwhile.
    const PositionKey key = KeyAfterMove(pos, move);
    const auto forecast = evasions.LeavesKingAttacked(move);
    bool selfCheck = forecast == CheckEvasions::Yes;
    bool givesCheck = false;
    const bool made = CheckPosition || !selfCheck;
    if (made) {
      if (depth > 1) Table->PrefetchHash(key);
      MakeMove(pos, move, key);
      if (depth == 1) PrefetchPawnEntry(pos, PawnCache);
      selfCheck = IsAttacked(pos, side, OwnKing);
      // The builds that check the position play every move and compare.
      if (CheckPosition && forecast != CheckEvasions::Unknown && (forecast == CheckEvasions::Yes) != selfCheck) {
        std::fprintf(stderr, "check evasion misjudged: %s\n", MoveText(move, true).c_str());
        std::abort();
      }
      givesCheck = IsAttacked(pos, 1 - side, OwnKing);
      pos.LastMove = move;
    }
    if (!selfCheck) legalMoves[legalCount++] = move;
    PathKeys[ply] = key;

    // Steps 8-9. Extensions; the reductions below take from the same count.
    int depthChange = givesCheck ? 1 : 0;
    if (pvNode) depthChange += PvExtensions(move, previous);
    bool skip = false;
    int32_t value = 0;

    // Step 10. The child's line starts empty. It is the line of the child
    // searched last: the next ply's, or the null move's two plies on.
    Line* childLine = &StackAt(ply + 1).BestLine;
    ClearLine(*childLine);

    const bool calm = !inCheck && !selfCheck && !givesCheck;

    // Step 11. Null move: the opponent passes after this move; if even that does
    // not lift us above alpha, the move is pruned.
    if (ply >= 2 && depth >= NullMoveReduction && !nullSearch && calm) {
      pos.CurrentKey ^= ZobristSide;
      pos.Side ^= 1;
      childLine = &StackAt(ply + 2).BestLine;
      ClearLine(*childLine);
      value = SearchChild(*this, alpha, alpha + 1, depth - NullMoveReduction, ply + 2, *childLine, {.AfterNullMove = true});
      pos.CurrentKey ^= ZobristSide;
      pos.Side ^= 1;
      if (value <= alpha) {
        skip = true;
        value = alpha;
      }
    }

    const bool shallowQuiet = ply >= 2 && !pvNode && depthChange == 0 && calm && quiet && !skip;

    // Step 12. Futility.
    if (shallowQuiet && depth >= 2 && depth <= 3) {
      value = staticEval + FutilityMargin;
      if (value <= alpha) skip = true;
    }

    // Step 13. Static reduction.
    if (shallowQuiet && depth >= 4 && depth <= 5 && staticEval + StaticReductionMargin <= alpha) --depthChange;

    // Steps 14-15. Illegal moves and repetitions are scored without a search.
    const bool scored = ScoredWithoutSearch(*this, key, selfCheck, givesCheck, nullSearch, ply, value);
    if (scored) skip = true;

    // Step 16. History reduction of late quiet moves.
    bool reduced = false;
    if (depthChange == 0 && !pvNode && depth >= 3 && !selfCheck && !skip && quiet && legalCount > 3) {
      const int32_t history = History.HistoryScore(move);
      if (history < HistoryReduceOne) {
        --depthChange;
        reduced = true;
        if (depth >= 7 && history < HistoryReduceTwo) --depthChange;
      }
    }

    // Step 17. Search: null window first, the full window when it lands inside,
    // and the full depth again when a reduced move beats alpha.
    if (!skip) {
      const int newDepth = depth - 1 + depthChange;
      childLine = &StackAt(ply + 1).BestLine;
      ClearLine(*childLine);
      value = -SearchChild(*this, -alpha - 1, -alpha, newDepth, ply + 1, *childLine, {.Pv = false, .InCheck = givesCheck});
      if (alpha < value && value < beta) {
        ClearLine(*childLine);
        value = -SearchChild(*this, -beta, -alpha, newDepth, ply + 1, *childLine, {.Pv = true, .InCheck = givesCheck});
      }
      if (reduced && value > alpha) {
        ClearLine(*childLine);
        value = -SearchChild(*this, -beta, -alpha, depth - 1, ply + 1, *childLine, {.Pv = true, .InCheck = givesCheck});
      }
    }

    // Steps 18-19. Back to this node's position; a stop discards the move.
    if (made) pos.RestoreSnapshot(snapshot);
    if (Stopped()) break;

    // Steps 20-21. Best move, alpha, cutoff.
    if (value > best) {
      best = value;
      PrependMove(*childLine, line, move);
      if (skip) EndLineAtUnsearchedMove(line, selfCheck, scored);
    }
    if (best > alpha) {
      alpha = best;
      bestMove = move;
      bound = BoundExact;
      if (alpha >= beta) {
        bound = BoundLower;
        History.StoreKiller(move, ply);
        break;
      }
    }
  }

  // Step 22. History: the moves tried before the last one, and the last one as good.
  if ((bestMove.From != 0 || bestMove.To != 0) && !bestMove.Tactical && legalCount >= 1) {
    for (int k = 0; k < legalCount - 1; ++k) History.AddHistoryTried(legalMoves[k]);
    History.AddHistoryGood(legalMoves[legalCount - 1]);
  }

  // Step 23. Mate or stalemate, when every move was tried. In a mating window
  // an illegal move's value can reach beta before any legal move is found:
  // that cutoff is a true lower bound (any legal move is worth as much), but
  // the node may well have legal moves, so it keeps the cutoff's value.
  const bool cutOff = bound == BoundLower;
  if (legalCount == 0 && !cutOff) best = inCheck ? MatedIn(ply) : 0;
  // Only an exact score's line is a principal variation: below a bound it is
  // a refutation or the least bad of moves that all failed. A mated or
  // stalemated node's line ends here.
  if (bound != BoundExact) line.Complete = 0;
  if (legalCount == 0) {
    line.Proved = 0;
    line.Complete = !cutOff;
  }

  // Step 24. Remember the result, mates excepted.
  if (std::abs(best) < MateScore) Table->StoreHash(pos.CurrentKey, static_cast<uint8_t>(depth), best, bound, bestMove.From, bestMove.To);
  return best;
}

bool Search::AllowedAtRoot(const Move& move) const {
  if (RootMoves.Count == 0) return true;
  for (int i = 0; i < RootMoves.Count; ++i) {
    const Move& allowed = RootMoves.Moves[i];
    if (SameSquares(allowed, move) && allowed.Kind == move.Kind && allowed.Piece == move.Piece) return true;
  }
  return false;
}

// RootSearch(): one iteration at the root, reporting every new best move. The
// root is ply 0 of a principal variation, never under a null move, and its
// line is the search's root line.
int32_t Search::RootSearch(int32_t alpha, int32_t beta, int depth, bool inCheck) {
  Position& pos = Pos;
  const int side = pos.Side;
  constexpr int ply = 0;
  Line& line = RootLine;
  if (Poll(*this, ply)) return beta;

  int32_t best = -Infinity;
  StackEntry& buffers = GenerateInOrder(*this, ply, HashMoveOf(Table->ProbeHash(pos.CurrentKey)));
  const MoveList& list = buffers.List;
  MoveOrder& order = buffers.Order;
  PositionSnapshot snapshot;
  pos.TakeSnapshot(snapshot);
  const Move previous = snapshot.LastMove;
  int legalCount = 0;
  bool cutOff = false;
  Line& childLine = StackAt(ply + 1).BestLine;
  ClearLine(childLine);

  for (int k = 0; k < list.Count; ++k) {
    const Move move = list.Moves[NextInOrder(order, k)];
    if (!AllowedAtRoot(move)) continue;
    MakeMove(pos, move);
    const bool selfCheck = IsAttacked(pos, side, OwnKing);
    if (!selfCheck) ++legalCount;
    const bool givesCheck = IsAttacked(pos, 1 - side, OwnKing);
    PathKeys[ply] = pos.CurrentKey;
    pos.LastMove = move;

    // A GUI shows the move being searched: only a legal one is a move of the position.
    if (IterationDepth > 6 && SearchOutput && !selfCheck)
      WriteLine("info depth " + std::to_string(IterationDepth) + " currmove " + MoveText(move, true) +
                " currmovenumber " + std::to_string(legalCount));

    const int ext = (givesCheck ? 1 : 0) + PvExtensions(move, previous);

    int32_t value = 0;
    const bool skip =
        ScoredWithoutSearch(*this, pos.CurrentKey, selfCheck, givesCheck, false, ply, value);
    // The window, seen from the root, of the search that gave value: a value
    // on or beyond one of its ends is a bound, not the move's score.
    int32_t windowLow = -Infinity, windowHigh = Infinity;

    if (!skip) {
      const int newDepth = depth - 1 + ext;
      const auto child = [&](int32_t childAlpha, int32_t childBeta, bool childPv) {
        windowLow = -childBeta;
        windowHigh = -childAlpha;
        ClearLine(childLine);
        return -SearchChild(*this, childAlpha, childBeta, newDepth, ply + 1, childLine, {.Pv = childPv, .InCheck = givesCheck});
      };
      if (best == -Infinity) {
        // The first move: the whole window, opened to the mate bound on the side it misses.
        value = child(-beta, -alpha, true);
        if (value <= alpha) {
          value = child(-beta, Infinity, true);
          alpha = value;
        } else if (value >= beta) {
          value = child(-Infinity, -alpha, true);
        }
      } else {
        value = child(-alpha - 1, -alpha, false);
        if (alpha < value && value < beta) value = child(-beta, -alpha, true);
      }
    }

    pos.RestoreSnapshot(snapshot);
    if (Stopped()) {
      // The line stands unless the stop came inside the first legal move.
      if (legalCount != 1) PartialIterationUsable = true;
      break;
    }

    if (value > best) {
      best = value;
      PrependMove(childLine, line, move);
      if (skip) EndLineAtUnsearchedMove(line, selfCheck, true);
      if (!selfCheck) {
        if (SearchOutput) {
          const char* bound = best >= windowHigh ? " lowerbound" : best <= windowLow ? " upperbound" : "";
          WriteLine("info currmove " + MoveText(move, true) + " currmovenumber " + std::to_string(legalCount) +
                    " depth " + std::to_string(IterationDepth) + " seldepth " + std::to_string(SelDepth) +
                    " nodes " + std::to_string(NodeCount) + TimeAndSpeedText(*this) + " score " + ScoreText(best) +
                    bound + " pv " + ReportedLineText(pos, line, side));
        }
        SelDepth = 0;
        if (PrevRootScore < LastRootScore + ScoreFallMargin || IterationDepth <= 6) {
          PrevRootScore = LastRootScore;
          LastRootScore = best;
        }
      }
    }
    if (best > alpha) {
      alpha = best;
      if (alpha >= beta) {
        History.StoreKiller(move, ply);
        cutOff = true;
        break;
      }
    }
  }

  // As below the root: a loop left by a cutoff proves no mate or stalemate.
  if (legalCount == 0 && !cutOff) best = inCheck ? MatedIn(ply) : 0;
  return best;
}

}  // inline namespace TARNWICK_NAMESPACE
