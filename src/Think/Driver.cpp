// Think: the search driver (book, time budget, iterative deepening, the answer)
// and the search thread beside the command loop.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Hash.h"
#include "History.h"
#include "Moves.h"
#include "Think.h"
#include "Util.h"

inline namespace TARNWICK_NAMESPACE {

namespace {

constexpr int32_t AspirationWindow = 40;
constexpr double IterationTimeShare = 2.5;  // a new iteration starts only within the first 2/5 of the budget
constexpr int64_t ShortClock = 2000;        // ms: below this own time a move's time is capped
// ms of the clock a move never counts on: a loaded machine can stall the
// engine or the GUI for tens of ms between "go" and "bestmove".
constexpr int64_t SafetyReserve = 100;
constexpr int64_t SafetyMoves = 10;         // moves the rest of a short clock is shared by, at most

int32_t Saturate(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// The clock and increment of the side to move.
int64_t OwnTime(const GoLimits& go, int side) { return side == White ? go.wtime : go.btime; }
int64_t OwnIncrement(const GoLimits& go, int side) { return side == White ? go.winc : go.binc; }

// The first legal root move in the order the root search tries them.
bool FirstLegalRootMove(Search& search, Move& move) {
  Position& pos = search.Pos;
  MoveList list;
  GenerateMoves(pos, pos.Side, AllMoves, list);
  MoveOrder order;
  OrderMoves(pos, list, pos.Side, search.History.KillersAt(0), HashMoveOf(search.Table->Probe(pos.CurrentKey)),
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
      if (search.TimeBudget != 0 && go.movestogo != 1 && go.movetime == 0) {
        search.SearchNow = ClockMs();
        search.Elapsed = static_cast<int32_t>(search.SearchNow - search.SearchStart);
        if (search.Elapsed > static_cast<int32_t>(search.TimeBudget / IterationTimeShare)) return;
      }
    }
    if (search.StopFlag.load()) return;
    savedLine = search.RootLine;
  }
}

}  // namespace

namespace {
// The time budget's figures (ms and factors).
constexpr double ShareOfClock = 1.2;          // of an equal share of the clock per move to go
constexpr int MovesLeftWhenUnknown = 30;      // the share when the GUI gives no moves to go
constexpr int LastMoveReserve = 500;          // kept back when one move is left before the time control
constexpr double MostOfClock = 0.8;           // at most this part of the clock for one move
constexpr int FewestMs = 100;                 // a budget from the clock is never shorter
constexpr double PonderExtra = 1.1;           // a pondering search counts on the opponent's thinking time
constexpr double MostOfClockPondering = 0.9;  // and then spends up to this part of the clock
}  // namespace

// ComputeTimeBudget(): ms for this move from the clock, moves to go and increment.
int32_t Search::ComputeTimeBudget(int side) const {
  const int64_t own = OwnTime(GoParams, side);
  const int64_t increment = OwnIncrement(GoParams, side);
  const bool increments = GoParams.winc != 0 || GoParams.binc != 0;
  const int movesToGo = GoParams.movestogo;
  int64_t budget = 0;
  if (GoParams.wtime != 0 || GoParams.btime != 0) {
    budget = own;
    if (increments && movesToGo != 0) budget = Saturate(budget + (movesToGo - 1) * increment);
    if (movesToGo > 1) budget = Saturate(static_cast<int64_t>(static_cast<double>(budget) / movesToGo * ShareOfClock));
    if (movesToGo == 1) budget = Saturate(budget - LastMoveReserve);
    if (movesToGo == 0) budget = Saturate(static_cast<int64_t>(static_cast<double>(budget) / MovesLeftWhenUnknown * ShareOfClock));
    if (increments && movesToGo != 1) budget = Saturate(budget + increment);
    if (own <= budget) budget = static_cast<int64_t>(static_cast<double>(own) * MostOfClock);
    if (budget <= FewestMs) budget = FewestMs;
  }
  if (GoParams.ponder.load()) budget = Saturate(static_cast<int64_t>(static_cast<double>(budget) * PonderExtra));
  if (own <= budget) budget = static_cast<int64_t>(static_cast<double>(own) * MostOfClockPondering);
  // A clock, however short, is a limit: a budget of 0 would mean none, and a
  // GUI that sends "wtime 1" or only increments wants an answer at once.
  if (GoParams.clock && budget < 1) budget = 1;
  if (GoParams.movetime != 0) budget = GoParams.movetime;
  return static_cast<int32_t>(budget);
}

// ComputeSafetyLimit(): on a short clock, what the time left can afford per
// move, keeping a reserve for the way of "go" and "bestmove" through the
// pipes and the scheduler. Without it a busy machine, where the clock is read
// only every 50000 nodes, lets each move overrun its increment until the
// clock is gone. Longer clocks keep the budget's tests alone.
int32_t Search::ComputeSafetyLimit(int side) const {
  if (!GoParams.clock || GoParams.movetime != 0) return 0;
  const int64_t own = OwnTime(GoParams, side);
  if (own >= ShortClock) return 0;
  const int64_t increment = std::max<int64_t>(0, OwnIncrement(GoParams, side));
  const int64_t usable = own - SafetyReserve;
  if (usable <= 0) return 1;
  const int64_t movesLeft = GoParams.movestogo >= 1 && GoParams.movestogo < SafetyMoves ? GoParams.movestogo : SafetyMoves;
  const int64_t limit = std::min(usable / 2, usable / movesLeft + increment / 2);
  return static_cast<int32_t>(std::max<int64_t>(1, limit));
}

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
      table.Write(pos.CurrentKey, static_cast<uint8_t>(d), kept, BoundExact, line.Moves[i].From, line.Moves[i].To);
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
    // A GUI's log then shows why no search came.
    if (SearchOutput)
      WriteLine("info string book move " + MoveText(BookMove, true) + ", " + std::to_string(BookMoveLines) +
                (BookMoveLines == 1 ? " book line goes" : " book lines go") + " on with it");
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
         SearchMoves.Count == 0;
}

bool Search::Unlimited() const {
  const GoLimits& go = GoParams;
  // A mate to find is no limit: where there is none, the search goes on.
  return go.infinite || go.ponder.load() || (go.depth == 0 && go.movetime == 0 && !go.clock && go.nodes == 0);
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
