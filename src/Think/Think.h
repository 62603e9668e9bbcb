// Think: move ordering, the searches, search limits and polling, the search
// driver and its thread, the book probe and the benchmarks.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Arch.h"
#include "Eval.h"
#include "Hash.h"
#include "History.h"
#include "Vars/Vars.h"
#include "Vars/Position.h"

inline namespace TARNWICK_NAMESPACE {

// ---------------------------------------------------------------------------
// Move ordering (Think/Order.cpp): lower scores are tried first.

struct MoveOrder {
  int32_t Index[MaxMoves];  // 0..count-1: list position of the k-th move to try
  // 0..count-1 as Index; the room past MaxMoves lets the sort read whole blocks
  // of up to sixteen scores at the end of the list (what it reads there is unused).
  int32_t Score[MaxMoves + 16];
  // Ranges of positions the sort has yet to put in order, leftmost on top
  // (the search sorts only as far as it reads; see NextInOrder).
  struct Range {
    uint8_t Left, Right;
  };
  Range Pending[MaxMoves + 1];
  int PendingCount;
};

// Scores the moves and puts them in order at once; the hash move goes first,
// the node's killers after the captures.
void OrderMoves(const Position& pos, const MoveList& list, int side, const KillerPair& killers, HashMove hashMove,
                MoveOrder& order);
// Scores the moves and leaves the sort to NextInOrder.
void ScoreMoves(const Position& pos, const MoveList& list, int side, const KillerPair& killers, HashMove hashMove,
                MoveOrder& order);
// ScoreMoves for quiescence: the list holds only captures and promotions
// (GenerateMoves with TacticalOnly) and there is no hash move.
void ScoreTacticalMoves(const Position& pos, const MoveList& list, MoveOrder& order);
void SortMoveOrder(MoveOrder& order, int left, int right);

// The move that ScoreMoves and the sort would put first, found from the hash
// move or the captures alone (generated into scratch) where that is certain;
// false when only the whole sorted list can tell.
bool FirstInOrder(const Position& pos, int side, HashMove hashMove, MoveList& scratch, Move& first);

// The list position of the k-th move to try, sorting only what that needs;
// k must run 0, 1, 2 ... after ScoreMoves. Quicksort's two halves never touch
// each other, so sorting one later changes nothing: the order is the one
// SortMoveOrder gives.
int SortForNext(MoveOrder& order, int k);
// Most reads find position k already in place, and need no call.
inline int NextInOrder(MoveOrder& order, int k) {
  if (order.PendingCount == 0 || order.Pending[order.PendingCount - 1].Left > k) return order.Index[k];
  return SortForNext(order, k);
}

// ---------------------------------------------------------------------------
// The search record (Think/Search.cpp, Think/Driver.cpp).

constexpr int MaxPly = 50;
constexpr int MaxIterations = 50;  // the deepest iteration a search (and bench) runs
// Every score the search gives a mate stays beyond MateScore, down to an
// illegal move at the deepest alpha-beta node.
static_assert(IllegalMoveScore(MaxPly + 1) < -MateScore);

// On a short clock the search must leave time for the answer to reach the
// GUI even when the machine is busy and 50000 nodes take tens of ms: the clock
// is then also read every SafetyInterval nodes, and the search stops once
// SafetyLimit ms are gone since SafetyStart (the start, or the ponderhit).
constexpr int32_t SafetyInterval = 1024;
constexpr int32_t ClockInterval = 50000;  // nodes between the clock readings of the time tests
// A root score this much lower than the one before earns the search more time
// (the root search keeps the two scores, the time tests compare them).
constexpr int32_t ScoreFallMargin = 50;

// What an alpha-beta node is: on the principal variation or off it, with
// its side to move in check or not, and whether it answers the null move
// (the opponent's pass), below which no null move and no repetition test come.
// Bits of one byte, which a call passes in a register: as three bools the
// caller stored them one by one and read them back as one, a store the
// processor cannot forward, at every alpha-beta call.
struct NodeKind {
  bool Pv : 1 = false;
  bool InCheck : 1 = false;
  bool AfterNullMove : 1 = false;
};
static_assert(sizeof(NodeKind) == 1);

// The limits of one search, read from "go".
struct GoLimits {
  uint8_t depth;
  int32_t movetime;
  int32_t wtime;
  int32_t btime;
  int32_t winc;
  int32_t binc;
  uint8_t mate;
  bool infinite;
  uint8_t movestogo;
  int32_t nodes;
  std::atomic<bool> ponder;  // cleared by "ponderhit" while the search runs
  bool clock;                // "wtime" or "btime" came, whatever its value: the game has a clock
  bool ponderOption;         // the Ponder option as "go" found it: the answer names a move to ponder on
};

// What the search keeps of each ply of its path, the root's at 0: the node's
// move list, its order, the legal moves it tried and the best line found
// from it (the keys after each ply's move are PathKeys, one array the
// repetition test walks). Every live node of the search has its own ply, so
// the nodes share these instead of carrying several kilobytes each on the
// stack: the memory the search touches stays small. Quiescence can go below
// ply 50 by as many captures and promotions as the board holds, far less than
// the room here.
struct StackEntry {
  MoveList List;
  MoveOrder Order;
  Move LegalMoves[MaxMoves];  // the legal moves tried, in turn
  Line BestLine;              // the line an alpha-beta node at this ply found (the root's is RootLine)
};
constexpr int StackPlies = 160;
// An illegal move in quiescence is a mate score too, as deep as it can go.
static_assert(IllegalMoveScore(StackPlies) < -MateScore);

// What one search counts and finds, from its start to its answer: a search
// begins by clearing it whole.
struct SearchProgress {
  PositionKey PathKeys[MaxPly + 1];  // the key after each ply's move on the path searched
  Line RootLine;                     // the best line of the search
  uint8_t IterationDepth;
  bool PartialIterationUsable;       // a stopped iteration's best line stands (not stopped in its first move)

  double SearchStart, SearchNow;     // clock readings in milliseconds
  int32_t Elapsed;
  int32_t TimeBudget;
  int32_t NodeCount;
  uint8_t SelDepth;
  int32_t LastRootScore, PrevRootScore;
  uint8_t RootSide;                  // to move at the root: whose clock the time tests read
  int32_t SafetyLimit;               // 0: no short-clock limit
  double SafetyStart;
};

// The position a search plays on, and leaves as it found it. A base of the
// record, and its first, so that the position lies where the record begins:
// the searches then reach both through one register (a second one held the
// position's address, a push, a pop and a register less in every node). On a
// cache line's start: the searches copy its block whole at every node, with
// the widest vectors the processor has, and a copy that straddles lines ran
// the bench about 5% slower whenever the data around it moved.
struct alignas(64) SearchedPosition {
  Position Pos;
};

// One search: its position, its limits, its flags, its tables and buffers,
// and the thread it runs on beside the command loop. The command thread fills
// the inputs before the search starts ("go", bench, a test); while it runs,
// the command thread touches only the flags ("stop": StopFlag and
// StopRequested; "ponderhit": GoParams.ponder). The record is large (its
// buffers): make it on the heap.
struct Search : SearchedPosition, SearchProgress {
  Search() = default;
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;
  ~Search();  // stops a running search

  // The evaluation's, kept from search to search: it changes no score.
  PawnCacheTable PawnCache;

  // Inputs.
  TranspositionTable* Table = nullptr;  // the table the search reads and fills
  OpeningBook* Book = nullptr;          // asked first while its UseBook is on; none: never
  GoLimits GoParams{};
  bool WoForce = false;      // leaves take the static evaluation, no quiescence
  MoveList RootMoves{};    // the root moves "go searchmoves" allows (legal only); none: every move
  bool SearchOutput = true;  // off while bench searches silently

  // Set by "stop" and by the limits; the search polls it.
  std::atomic<bool> StopFlag{false};
  // Whether "stop" (or "quit") came. The search raises StopFlag itself at
  // its limits, which must not release a held answer.
  std::atomic<bool> StopRequested{false};

  int32_t NodesPerSecond = 0;  // kept from search to search: a report can come before a new figure

  // The book's answer to this search, asked on the thread that starts it
  // (AskBook): the command thread may set up a new root or change the book
  // while the search runs, and the search then no longer reads the book.
  bool BookAsked = false;
  bool FromBook = false;
  Move BookMove{};
  int BookMoveLines = 0;

  // From StartSearch until the search has written its answer (or would have,
  // with SearchOutput off).
  std::atomic<bool> Running{false};

  HistoryTable History;
  StackEntry Stack[StackPlies];

  // Every limit and flag of "go" to 0, before the next one is read.
  void ClearGoParams();

  bool AllowedAtRoot(const Move& move) const;
  // Whether "go" asks for a move of a game (a clock or a move time), which the
  // book may answer, rather than for analysis, which is always searched.
  bool PlaysGameMove() const;
  // Whether the search ends only when told to: "go infinite", pondering, or a
  // "go" without a limit of depth, time or nodes.
  bool Unlimited() const;
  // Asks the book for Pos (when Book is given and its UseBook is on, and "go"
  // plays a game move): FromBook, BookMove and BookMoveLines.
  void AskBook();
  // What the book move is worth, statically, for the side that plays it.
  int32_t BookMoveScore();
  // The position after a move at ply, of key, occurred twice before, on the
  // search path or in the game since its last irreversible move.
  bool IsRepetition(int ply, PositionKey key) const;

  // The searches play their moves on Pos and leave it as they found it.
  int32_t Quiesce(int32_t alpha, int32_t beta, int ply);
  int32_t AlphaBeta(int32_t alpha, int32_t beta, int depth, int ply, Line& line, NodeKind kind);
  // Writes RootLine.
  int32_t RootSearch(int32_t alpha, int32_t beta, int depth, bool inCheck);

  // Counts a node, reads the clock every ClockInterval nodes (and on a short
  // clock every SafetyInterval nodes as well) and applies the limits; true when
  // the search must stop (alpha-beta and root nodes then return at once).
  bool PollSearch(int ply);

  // The time (Think/Time.cpp). The poll reads the clock every ClockInterval
  // nodes (ReadClock: the speed report and the time tests) and on a short
  // clock every SafetyInterval nodes (CheckSafety); both stay out of line, so
  // that the searches take the poll's few instructions in line.
  [[gnu::noinline]] void ReadClock();
  [[gnu::noinline]] void CheckSafety();
  // Whether the driver may start another iteration within the budget.
  bool TimeForAnotherIteration();
  // The time allowed for the search from GoParams and the side to move, in ms.
  int32_t ComputeTimeBudget(int side) const;
  // The most a search on a short clock may take, in ms; 0 when the clock is not
  // short (or there is none, or a fixed move time rules).
  int32_t ComputeSafetyLimit(int side) const;

  // The body of one search of Pos: book or iterative deepening, then
  // "bestmove" (unless SearchOutput is off). Clears the progress and the
  // history first; the inputs stay as they were given.
  void SearchThread();

  // Starts SearchThread on a thread of its own ("go"), on a copy of root: the
  // caller may go on using root while the search runs.
  void StartSearch(const Position& root);
  // Stops a running search and waits until it has written its "bestmove".
  void StopSearch();
  // Waits for a running search to end by itself.
  void WaitForSearch();
  bool SearchRunning() const;
  // "ponderhit": the ponder search becomes a normal one.
  void PonderHit();

  StackEntry& StackAt(int ply) { return Stack[ply < StackPlies ? ply : StackPlies - 1]; }
  bool Stopped() const { return StopFlag.load(std::memory_order_relaxed); }
  void Stop() { StopFlag.store(true, std::memory_order_relaxed); }

#ifdef TARNWICK_ONE_THREAD
  // The commands at the head of the queue that wait for the next search
  // (PollCommands): only a line past them wakes a held answer.
  size_t QueuedForLater = 0;
#else
  // The search thread, and the signal that "stop" and "ponderhit" give a held answer.
  std::thread Worker;
  std::mutex AnswerMutex;
  std::condition_variable AnswerSignal;
#endif
};

void ClearLine(Line& line);
void PrependMove(const Line& child, Line& line, const Move& move);

// The score text of an info line: "cp N", "mate N" or "mate -N".
std::string ScoreText(int32_t score);
// How many leading moves of line are legal, played one after another from
// pos with side to move; pos is left as it was.
int LegalLineLength(Position& pos, const Line& line, int side);
// A move in UCI text, with its promotion letter when withPromotion is set.
std::string MoveText(const Move& move, bool withPromotion);

// After an iteration: the positions along the best line become exact table
// entries (played on the board and taken back), so that the next iteration
// follows the line first.
void StoreLine(TranspositionTable& table, Position& pos, uint8_t depth, int32_t score, const Line& line);

#ifdef TARNWICK_ONE_THREAD
// Lets in the command lines that came (LetCommandsIn) and answers those that
// leave the search running (isready, ponderhit), passing over those that wait
// for the next search (position, ucinewgame, setoption, book) up to a "go".
// True when a line comes that stops the search (or ends the wait for a held
// answer): "stop", "quit" and the like, or a "go" while the search would never
// end by itself; it stays queued for the command loop.
bool PollCommands(Search& search, bool waiting);
#endif

// ---------------------------------------------------------------------------
// Book probe (Think/Book.cpp): the next move of a random book line that
// continues the game; false (and UseBook cleared) when none does.

// linesWithMove, when given, receives how many lines of the block go on with
// the move drawn (its weight in the draw).
bool ProbeBook(Position& pos, OpeningBook& book, Move& move, int* linesWithMove = nullptr);

// "book": the moves the probe could draw from the book in the current game
// that are legal here, one "<from><to> <lines>" line each; see CountBookMoves
// (Book.h).
// Nothing when the game did not begin at the start position (the probe is not
// asked then) or no line goes on. It reads the book whatever OwnBook says, so that the
// book can be looked at while the engine searches. Draws no random number and
// changes nothing.
void ListBookMoves(Position& pos, const OpeningBook& book);

// ---------------------------------------------------------------------------
// Benchmarks (Think/Bench.cpp).

// "TEST": times five million generations of white's moves in pos; the result line.
std::string RunGeneratorTest(const Position& pos);
// "bench [depth]": fixed positions to a fixed depth (8 unless given as
// 1..MaxIterations); prints totals, returns the node count. With progress,
// standard error hears of each position as it is done.
int64_t RunBench(int depth = 0, bool progress = false);
// A bench depth from its text: a number from 1 to MaxIterations.
bool ParseBenchDepth(const std::string& text, int& depth);

}  // inline namespace TARNWICK_NAMESPACE
