// Think: the search driver (book, iterative deepening, the answer) and the
// search thread beside the command loop. The time it may take is Time.cpp's.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Eval.h"
#include "Hash.h"
#include "History.h"
#include "Moves/Moves.h"
#include "Think/Think.h"
#include "Util.h"

inline namespace TARNWICK_NAMESPACE {

namespace {

constexpr int32_t AspirationWindow = 40;

// The first legal root move in the order the root search tries them.
bool FirstLegalRootMove(Search& search, Move& move) {
  Position& pos = search.Pos;
  MoveList list;
  GenerateMoves(pos, pos.Side, AllMoves, list);
  MoveOrder order;
  OrderMoves(pos, list, pos.Side, search.History.KillersAt(0), HashMoveOf(search.Table->ProbeHash(pos.CurrentKey)),
             order);
  for (int k = 0; k < list.Count; ++k) {
    Move legal;
    if (FindLegalMove(pos, pos.Side, list.Moves[order.Index[k]], legal) && search.AllowedAtRoot(legal)) {
      move = legal;
      return true;
    }
  }
  return false;
}

// The "bestmove" line: the first move of the best line, with the second as the
// ponder move. Whatever happened to the line, the answer is a legal move.
std::string BestMoveText(Search& search) {
  const Line& line = search.RootLine;
  const int legal = LegalLineLength(search.Pos, line, search.Pos.Side);
  Move best;
  if (legal >= 1) {
    best = line.Moves[0];
  } else if (!FirstLegalRootMove(search, best)) {
    return "bestmove 0000";
  }
  std::string text = "bestmove " + MoveText(best, true);
  if (legal >= 2 && search.GoParams.ponderOption) text += " ponder " + MoveText(line.Moves[1], true);
  return text;
}

// Under "go infinite" and "go ponder" the answer waits for "stop" (or, when
// pondering, "ponderhit"), as the protocol wants.
void HoldAnswer(Search& search) {
  const auto released = [&search] {
    return search.StopRequested.load() || (!search.GoParams.infinite && !search.GoParams.ponder.load());
  };
#ifdef TARNWICK_ONE_THREAD
  while (!released())
    if (PollCommands(search, true)) search.StopSearch();
#else
  std::unique_lock<std::mutex> lock(search.AnswerMutex);
  search.AnswerSignal.wait(lock, released);
#endif
}

// "go mate n": whether score is a mate given in at most n moves (n = 0: no such
// limit), counted as the report's "mate" figure counts them.
bool MateFoundWithin(int32_t score, int n) {
  return n != 0 && score > MateScore && MateMoves(score) <= n;
}

// Iterative deepening, each iteration in a window around the score of the one before.
void Deepen(Search& search) {
  Position& pos = search.Pos;
  const GoLimits& go = search.GoParams;
  int32_t score = 0;
  Line savedLine{};
  for (int d = 1;; ++d) {
    search.SelDepth = 0;
    search.IterationDepth = static_cast<uint8_t>(d);
    const int32_t alpha = score == 0 ? -Infinity : score - AspirationWindow;
    const int32_t beta = score == 0 ? Infinity : score + AspirationWindow;
    score = search.RootSearch(alpha, beta, d, IsAttacked(pos, pos.Side, OwnKing));

    // A stop inside the first legal move leaves nothing usable of this iteration.
    if (search.StopFlag.load() && !search.PartialIterationUsable) {
      search.RootLine = savedLine;
      return;
    }

    StoreLine(*search.Table, pos, static_cast<uint8_t>(d), score, search.RootLine);

    if (d == MaxIterations) return;
    if (!go.ponder.load()) {
      // At or past it: a ponder search deepens beyond the depth asked for,
      // and after the ponderhit the iteration that equals it is long gone.
      if (go.depth != 0 && d >= go.depth) return;
      if (MateFoundWithin(score, go.mate)) return;
      if (!search.TimeForAnotherIteration()) return;
    }
    if (search.StopFlag.load()) return;
    savedLine = search.RootLine;
  }
}

}  // namespace

// StoreLine(): the positions along the line become exact entries, with the
// depth left and the score from each side in turn, over whatever the table
// held. The line is played on the board and taken back; a line that comes
// back to the root's position stops writing there, so that the root keeps
// its own entry.
void StoreLine(TranspositionTable& table, Position& pos, uint8_t depth, int32_t score, const Line& line) {
  if (depth == 0 || line.Length == 0) return;
  PositionSnapshot snapshot;
  pos.TakeSnapshot(snapshot);
  const PositionKey rootKey = pos.CurrentKey;
  int d = depth;
  int32_t s = score;
  for (int i = 0;; ++i) {
    // A mate is kept as its distance from the position written, not from this
    // root: a later search, or another ply, reads it from where it stands.
    const int32_t kept = s > MateScore ? s + i : s < -MateScore ? s - i : s;
    if (i == 0 || pos.CurrentKey != rootKey)
      table.WriteHash(pos.CurrentKey, static_cast<uint8_t>(d), kept, BoundExact, line.Moves[i].From, line.Moves[i].To);
    --d;
    s = -s;
    // Past its proved moves a line may hold moves of other branches, which
    // need not be this position's own: only their keys are wanted here.
    MakeMoveUnchecked(pos, line.Moves[i]);
    if (d == 0 || i + 1 == line.Length) break;
  }
  pos.RestoreSnapshot(snapshot);
}

// SearchThread(): one search, from "go" to "bestmove".
void Search::SearchThread() {
  static_cast<SearchProgress&>(*this) = SearchProgress{};
  Position& pos = Pos;
  RootSide = pos.Side;

  // A position without legal moves is over: it is said how it ended, once,
  // and the answer is the null move. The iterations still run, one node each
  // with no move to try and nothing to write, so that the bench, which has a
  // mate and a stalemate among its positions, counts as it always has.
  const bool noMove = VisitLegalMoves(pos, pos.Side, [](const Move&) { return false; });
  if (noMove && SearchOutput)
    WriteLine(IsAttacked(pos, pos.Side, OwnKing) ? "info depth 0 score mate 0" : "info depth 0 score cp 0");

  if (!BookAsked) AskBook();
  BookAsked = false;
  const bool fromBook = FromBook;

  SearchStart = ClockMs();
  TimeBudget = ComputeTimeBudget(pos.Side);
  SafetyStart = SearchStart;
  SafetyLimit = ComputeSafetyLimit(pos.Side);
  History.ClearHistory();

  std::string answer;
  if (fromBook) {
    // A GUI's log then shows why no search came; and the move comes with a
    // score, as tournament managers and GUIs want every move to: the static
    // evaluation after it, at depth 0.
    if (SearchOutput) {
      WriteLine("info string book move " + MoveText(BookMove, true) + ", " + std::to_string(BookMoveLines) +
                (BookMoveLines == 1 ? " book line goes" : " book lines go") + " on with it");
      WriteLine("info depth 0 seldepth 0 nodes 0 time 0 nps 0 score " + ScoreText(BookMoveScore()) + " pv " +
                MoveText(BookMove, true));
    }
    answer = "bestmove " + MoveText(BookMove, true);
  } else {
    Deepen(*this);
    answer = BestMoveText(*this);
  }
  if (!SearchOutput) return;
  HoldAnswer(*this);
  WriteLine(answer);
}

Search::~Search() { StopSearch(); }

bool Search::PlaysGameMove() const {
  return (GoParams.clock || GoParams.movetime != 0) && !GoParams.infinite && GoParams.mate == 0 &&
         RootMoves.Count == 0;
}

bool Search::Unlimited() const {
  const GoLimits& go = GoParams;
  // A mate to find is no limit: where there is none, the search goes on.
  return go.infinite || go.ponder.load() || (go.depth == 0 && go.movetime == 0 && !go.clock && go.nodes == 0);
}

// BookMoveScore(): the static evaluation of the position after the book move,
// for the side that plays it.
int32_t Search::BookMoveScore() {
  Move legal;
  if (!FindLegalMove(Pos, Pos.Side, BookMove.From, BookMove.To, 0, legal)) return 0;  // AskBook found it legal
  const int mover = Pos.Side;
  PositionSnapshot snapshot;
  Pos.TakeSnapshot(snapshot);
  MakeMove(Pos, legal);
  const int32_t score = Evaluate(Pos, mover, PawnCache);
  Pos.RestoreSnapshot(snapshot);
  return score;
}

// AskBook(): analysis, a search restricted to some root moves and a position
// without a legal move are searched, whatever the book holds.
void Search::AskBook() {
  BookAsked = true;
  FromBook = false;
  if (!Book || !Book->UseBook || !PlaysGameMove()) return;
  if (VisitLegalMoves(Pos, Pos.Side, [](const Move&) { return false; })) return;
  FromBook = ProbeBook(Pos, *Book, BookMove, &BookMoveLines);
}

#ifdef TARNWICK_ONE_THREAD
bool PollCommands(Search& search, bool waiting) {
  if (!LetCommandsIn(waiting, search.QueuedForLater)) return false;
  size_t index = 0;
  for (std::string line; WaitingCommand(index, line);) {
    const std::string command = UpperCase(NextToken(line));
    if (command == "ISREADY") {
      WriteLine("readyok");
      DropWaitingCommand(index);
    } else if (command == "PONDERHIT") {
      search.PonderHit();
      DropWaitingCommand(index);
    } else if (command == "POSITION" || command == "UCINEWGAME" || command == "SETOPTION" || command == "BOOK") {
      ++index;  // for the next search: the command loop takes them after this one
    } else if (command == "GO") {
      // Whatever follows belongs to the next search, which waits for this one
      // unless this one would never end by itself.
      search.QueuedForLater = index;
      return search.Unlimited();
    } else {
      return true;
    }
  }
  search.QueuedForLater = index;
  return false;
}

// Without threads the search runs here, to its "bestmove"; it polls for the
// commands that stop it (PollCommands), which call StopSearch().
void Search::StartSearch(const Position& root) {
  StopFlag = false;
  StopRequested = false;
  Pos = root;
  AskBook();
  QueuedForLater = 0;
  Running = true;
  SearchThread();
  Running = false;
}

void Search::StopSearch() {
  StopFlag = true;
  StopRequested = true;
}

void Search::WaitForSearch() {}

bool Search::SearchRunning() const { return false; }

void Search::PonderHit() { GoParams.ponder = false; }
#else
void Search::StartSearch(const Position& root) {
  StopFlag = false;  // here, not on the thread: a "stop" right after "go" must not be lost
  StopRequested = false;
  Pos = root;  // here too: the root is the command thread's again at once
  AskBook();   // and the book, which the command thread may change meanwhile
  Running = true;
  Worker = std::thread([this] {
    SearchThread();
    Running = false;
  });
}

void Search::StopSearch() {
  {
    std::lock_guard<std::mutex> lock(AnswerMutex);
    StopFlag = true;
    StopRequested = true;
  }
  AnswerSignal.notify_all();
  if (Worker.joinable()) Worker.join();
}

void Search::WaitForSearch() {
  if (Worker.joinable()) Worker.join();
}

bool Search::SearchRunning() const { return Worker.joinable(); }

void Search::PonderHit() {
  {
    std::lock_guard<std::mutex> lock(AnswerMutex);
    GoParams.ponder = false;
  }
  AnswerSignal.notify_all();
}
#endif

}  // inline namespace TARNWICK_NAMESPACE
