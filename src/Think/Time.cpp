// Think: the time a search may take and the tests that stop it: the budget
// from the clock (and the cap of a short clock) when the search starts, the
// tests at each clock reading of the poll, and the driver's test before a new
// iteration. Every reading of the go command's clock limits is here.
#include <algorithm>
#include <string>

#include "Think/Think.h"
#include "Util.h"

inline namespace TARNWICK_NAMESPACE {

namespace {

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

constexpr int32_t SpeedInterval = 200000;    // nodes between "info nps" lines
constexpr int32_t ClockMargin = 100;         // ms added to the elapsed time before the time tests

// The time tests, at every clock reading.
void CheckTime(Search& search) {
  const GoLimits& go = search.GoParams;
  search.Elapsed += ClockMargin;
  const bool scoreHolds = search.PrevRootScore < search.LastRootScore + ScoreFallMargin;
  if (search.Elapsed > search.TimeBudget && (scoreHolds || go.movestogo == 1 || go.movetime != 0)) search.Stop();
  if (search.Elapsed > 2 * static_cast<int64_t>(search.TimeBudget)) search.Stop();
  if (go.wtime != 0 && go.wtime < search.Elapsed && search.RootSide == White) search.Stop();
  if (go.btime != 0 && go.btime < search.Elapsed && search.RootSide == Black) search.Stop();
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

// CheckSafety(): the short-clock test. Pondering is on the opponent's time, so
// while it lasts the start moves along: after the ponderhit the limit counts
// from about then.
void Search::CheckSafety() {
  const double now = ClockMs();
  if (GoParams.ponder.load(std::memory_order_relaxed)) {
    SafetyStart = now;
  } else if (now - SafetyStart > SafetyLimit) {
    Stop();
  }
}

// ReadClock(): the clock reading of every ClockInterval-th node, with the speed
// report and the time tests.
void Search::ReadClock() {
  Search& search = *this;
  search.SearchNow = ClockMs();
  search.Elapsed = static_cast<int32_t>(search.SearchNow - search.SearchStart);
  if (search.NodeCount % SpeedInterval == 0) {
    if (search.Elapsed > 100)
      search.NodesPerSecond = static_cast<int32_t>(static_cast<double>(search.NodeCount) / search.Elapsed * 1000);
    if (search.SearchOutput)
      WriteLine("info nps " + std::to_string(search.NodesPerSecond) + " nodes " + std::to_string(search.NodeCount) +
                " time " + std::to_string(search.Elapsed));
  }
  if (search.TimeBudget != 0 && !search.GoParams.ponder.load(std::memory_order_relaxed)) CheckTime(search);
}

// TimeForAnotherIteration(): a new iteration starts only within the first part
// of the budget; a fixed move time or the last move before the time control
// use the whole budget, tested by the poll alone.
bool Search::TimeForAnotherIteration() {
  if (TimeBudget == 0 || GoParams.movestogo == 1 || GoParams.movetime != 0) return true;
  SearchNow = ClockMs();
  Elapsed = static_cast<int32_t>(SearchNow - SearchStart);
  return Elapsed <= static_cast<int32_t>(TimeBudget / IterationTimeShare);
}

}  // inline namespace TARNWICK_NAMESPACE
