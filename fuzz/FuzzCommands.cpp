// Fuzz target: the command handler fed whole input lines as a GUI would send
// them, and after each line cheap consumers of the state it left behind (move
// generation, perft, evaluation, the table), each checking what the engine
// promises about it.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Eval.h"
#include "Hash.h"
#include "Iface.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "Think/Think.h"
#include "Util.h"

namespace {

constexpr uint64_t FuzzSeed = 20240611;
constexpr int64_t MaxPerftDepth = 3;
constexpr int64_t MaxBenchDepth = 2;
constexpr int64_t MaxHashMB = 16;
constexpr int MaxSearchNodes = 400;
constexpr size_t MaxLinesPerInput = 400;
constexpr int BenchesPerInput = 1;  // bench searches thirty positions: one per input is plenty

// The engine under test, built once per process.
std::unique_ptr<Engine> TheEngine;
Engine& E() { return *TheEngine; }

// Stops the run with a message on standard error (standard output is silenced).
void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz_commands: %s\n", what);
  std::abort();
}

// The tokens of a line as the engine's tokenizer takes them one by one, every
// space a separator, so that joining them with single spaces gives the line back.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> tokens;
  size_t start = 0;
  for (size_t at = line.find(' '); at != std::string::npos; at = line.find(' ', start)) {
    tokens.push_back(line.substr(start, at - start));
    start = at + 1;
  }
  tokens.push_back(line.substr(start));
  return tokens;
}

// Joins tokens with single spaces (the inverse of Tokens).
std::string Join(const std::vector<std::string>& tokens) {
  std::string line;
  for (size_t i = 0; i < tokens.size(); ++i) line += (i ? " " : "") + tokens[i];
  return line;
}

// Brings a number argument into 1..most, leaving good ones alone, so that the
// fuzzer's value still picks which one.
std::string Small(const std::string& token, int64_t most) {
  int64_t value = 0;
  if (ParseDecimal(token, value) && value >= 1 && value <= most) return token;
  return std::to_string(1 + static_cast<int64_t>(static_cast<uint64_t>(value) % static_cast<uint64_t>(most)));
}

// Rewrites a line so that it finishes quickly, or returns false to skip it:
// "TEST" and "quit" are skipped, perft, bench and the Hash size are kept small
// and every "go" gets a node limit of a few hundred.
bool MakeCheap(std::string& line, int& benchesLeft) {
  std::vector<std::string> tokens = Tokens(line);
  const std::string command = UpperCase(tokens[0]);
  if (command == "TEST" || command == "QUIT") return false;
  if (command == "PERFT" && tokens.size() > 1) tokens[1] = Small(tokens[1], MaxPerftDepth);
  if (command == "BENCH") {
    if (benchesLeft-- <= 0) return false;
    tokens.resize(2);
    tokens[1] = Small(tokens[1], MaxBenchDepth);  // no number would mean depth 8
  }
  if (command == "SETOPTION" && tokens.size() > 4 && UpperCase(tokens[2]) == "HASH")
    tokens[4] = Small(tokens[4], MaxHashMB);
  if (command == "GO") {
    // A keyword at the end would take the first appended token as its value:
    // the "0" is there to be taken, so that "nodes" is always read as a keyword.
    unsigned nodes = static_cast<unsigned>(line.size());
    for (char c : line) nodes = nodes * 31 + static_cast<unsigned char>(c);
    tokens.push_back("0");
    tokens.push_back("nodes");
    tokens.push_back(std::to_string(1 + nodes % MaxSearchNodes));
  }
  line = Join(tokens);
  return true;
}

// Every unit of this build checks the whole position after each move and each
// restore (the searches' too), and stops with what is wrong; the consumers
// below add the positions the lines leave.
static_assert(CheckPosition, "the fuzz build checks the position after every move and restore");

// Stops the run when the position is not whole, saying what is wrong.
void RequireWhole(const char* when) {
  const std::string fault = E().Root.Fault();
  if (fault.empty()) return;
  std::fprintf(stderr, "fuzz_commands: %s: %s\n", when, fault.c_str());
  std::abort();
}

// Whether two moves are the same in every field.
bool SameMove(const Move& a, const Move& b) { return std::memcmp(&a, &b, sizeof(Move)) == 0; }

// An order of moves by their bytes, to compare lists as sets.
bool MoveBefore(const Move& a, const Move& b) { return std::memcmp(&a, &b, sizeof(Move)) < 0; }

// Generation: the captures-only list is part of the full one, the full one is
// what the pieces' own lists add up to, and every move made leaves a whole
// position (MakeMove checks that itself here). Returns the first legal move
// (From 0 when none).
Move CheckGeneration() {
  const int side = E().Root.Side;
  MoveList all;
  GenerateMoves(E().Root, side, AllMoves, all);
  MoveList captures;
  GenerateMoves(E().Root, side, TacticalOnly, captures);

  const bool uncut = MoveCountBound(E().Root, side) <= MaxMoves;
  if (uncut) {
    std::vector<Move> fromPieces;
    Move pieceMoves[MaxPieceMoves];  // exactly the room promised: ASan sees any overrun
    for (int square = 1; square <= 64; ++square) {
      const int count = GeneratePieceMoves(E().Root, side, square, pieceMoves);
      fromPieces.insert(fromPieces.end(), pieceMoves, pieceMoves + count);
    }
    std::vector<Move> listed(all.Moves, all.Moves + all.Count);
    std::sort(fromPieces.begin(), fromPieces.end(), MoveBefore);
    std::sort(listed.begin(), listed.end(), MoveBefore);
    Require(std::equal(listed.begin(), listed.end(), fromPieces.begin(), fromPieces.end(), SameMove),
            "GeneratePieceMoves and GenerateMoves disagree");
    for (int i = 0; i < captures.Count; ++i) {
      Require(captures.Moves[i].Tactical == 1, "the captures-only list holds a quiet move");
      Require(std::binary_search(listed.begin(), listed.end(), captures.Moves[i], MoveBefore),
              "a move of the captures-only list is missing from the full list");
    }
  }

  PositionSnapshot snapshot;
  E().Root.TakeSnapshot(snapshot);
  Move firstLegal{};
  for (int i = 0; i < all.Count; ++i) {
    MakeMove(E().Root, all.Moves[i]);
    if (firstLegal.From == 0 && !IsAttacked(E().Root, side, OwnKing)) firstLegal = all.Moves[i];
    E().Root.RestoreSnapshot(snapshot);
  }
  return firstLegal;
}

// A store for the current key is found again by the probe, as stored.
void CheckTable(const Move& move) {
  TranspositionTable& table = E().Table;
  HashEntry& slot = table.Entry(table.HashIndex(E().Root.CurrentKey));
  const HashEntry kept = slot;
  table.StoreHash(E().Root.CurrentKey, 255, 123, BoundExact, move.From, move.To);  // the deepest possible: nothing refuses it
  const HashEntry* found = table.ProbeHash(E().Root.CurrentKey);
  Require(found != nullptr && found->Key == E().Root.CurrentKey && found->Depth == 255 && found->Score == 123 &&
              found->BestFrom == move.From && found->BestTo == move.To,
          "the table lost a store for the current key");
  slot = kept;  // the searches to come see the table they made
}

// The position the consumers looked at last: most lines leave it as it was,
// and the consumers' answers depend on nothing else.
PositionSnapshot Consumed;
uint8_t ConsumedSide = 2;

// The consumers run after every line that leaves no search running.
void ConsumeState() {
  PositionSnapshot before;
  E().Root.TakeSnapshot(before);
  const uint8_t side = E().Root.Side;
  if (side == ConsumedSide && std::memcmp(&before, &Consumed, sizeof before) == 0) return;
  Consumed = before;
  ConsumedSide = side;

  // CurrentKey is not compared with FullKey(): a move changes the key for the
  // mover's two squares only, so after moves it depends on the path taken.
  RequireWhole("after the line");
  const Move firstLegal = CheckGeneration();
  Perft(E().Root, 2, E().Root.Side);
  const PositionSnapshot& after = E().Root;
  Require(std::memcmp(&after, &before, sizeof before) == 0 && E().Root.Side == side, "perft changed the position");
  for (int colour : {White, Black}) {
    PawnCacheTable cache;
    const int32_t score = Evaluate(E().Root, colour, cache);
    Require(score >= -20000 && score <= 20000, "Evaluate is out of its range");
  }
  CheckTable(firstLegal);
}

// The engine reads its book from the working directory: ours is in a private
// one, entered only for "setoption" (libFuzzer writes its files to the other).
int BookDirectory = -1;
int WorkingDirectory = -1;
std::string BookDirectoryPath;
std::string BookPath;

// At exit: the book file and its directory go.
void RemoveBookDirectory() {
  std::remove(BookPath.c_str());
  rmdir(BookDirectoryPath.c_str());
}

// Handles a line, in the book's directory when it may load the book.
void Handle(const std::string& line) {
  const bool option = UpperCase(Tokens(line)[0]) == "SETOPTION";
  if (option && fchdir(BookDirectory) != 0) std::abort();
  E().HandleCommand(line);
  if (option && fchdir(WorkingDirectory) != 0) std::abort();
}

// A name for mkdtemp under $TMPDIR (scripts/fuzz points it into its scratch
// directory, which also takes what a crashed run leaves behind).
std::string TemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  return std::string(base && *base ? base : "/tmp") + "/tarnwick-fuzz-XXXXXX";
}

// Silences standard output, keeps the book file in a private directory and
// starts the engine as its main() does.
void SetUpProcess() {
  const int devNull = open("/dev/null", O_WRONLY);
  if (devNull >= 0) {
    dup2(devNull, STDOUT_FILENO);
    close(devNull);
  }

  // A book of a few lines from the start position, so that "go" after
  // "position startpos" reaches the book probe and "OwnBook true" loads it.
  // Each line fills a quarter of the records: the probe draws records until
  // one goes on beyond the game, which takes thousands of draws in a book of
  // mostly empty records.
  std::string directory = TemporaryDirectory();
  if (mkdtemp(directory.data()) == nullptr) std::abort();
  BookDirectory = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  WorkingDirectory = open(".", O_RDONLY | O_DIRECTORY);
  if (BookDirectory < 0 || WorkingDirectory < 0 || fchdir(BookDirectory) != 0) std::abort();
  std::vector<BookLine> book(BookLineCount);
  const uint8_t lines[][4][2] = {
      {{13, 29}, {53, 37}, {7, 22}, {58, 43}},  // e4 e5 Nf3 Nc6
      {{13, 29}, {51, 35}, {7, 22}, {52, 44}},  // e4 c5 Nf3 d6
      {{12, 28}, {52, 36}, {11, 27}, {53, 45}},  // d4 d5 c4 e6
      {{7, 22}, {63, 46}, {11, 27}, {55, 47}},  // Nf3 Nf6 c4 g6
  };
  const size_t copies = book.size() / std::size(lines);
  for (size_t i = 0; i < book.size(); ++i) {
    const size_t line = std::min(i / copies, std::size(lines) - 1);
    book[i].Length = 4;
    std::memcpy(book[i].Moves, lines[line], sizeof lines[line]);
  }
  std::FILE* file = std::fopen(BookFileName, "wb");
  if (!file || std::fwrite(book.data(), sizeof(BookLine), book.size(), file) != book.size()) std::abort();
  std::fclose(file);

  TheEngine = std::make_unique<Engine>(EngineStart{.Seed = FuzzSeed});
  if (!TheEngine->TableReady) std::abort();
  if (fchdir(WorkingDirectory) != 0) std::abort();
  BookPath = directory + "/" + BookFileName;
  BookDirectoryPath = directory;
  std::atexit(RemoveBookDirectory);
}

// Every input starts from the engine as it was just started, so that a
// crashing input replays alone.
// The engine is built once: building one for every input would read the book
// and set up its tables again, which costs milliseconds under the
// coverage hooks. What an input can change is set back instead.
void ResetEngine() {
  Engine& engine = E();
  engine.Searcher->StopSearch();
  SeedRandom(FuzzSeed);
  TranspositionTable& table = engine.Table;
  if (table.SizeMB() != 1)
    table.Resize(1);
  else
    table.ClearHash();
  engine.Book.BookEnabled = true;
  engine.PonderOption = true;
  engine.UciMode = false;
  SetFEN(engine.Root, StartFEN);
  engine.Book.UseBook = true;  // the start position asks the book, as at start-up
  engine.Root.LastMove = Move{};
  ConsumedSide = 2;  // the position was set up again
}

// After a line: a search held for "stop" stays only right after its "go" (so
// that "ponderhit" or "stop" can follow); any other ends, by itself when it is
// not held, before the consumers look at the position.
bool SettleSearch(bool startedHere) {
  Search& search = *E().Searcher;
  if (!search.SearchRunning()) return true;
  const GoLimits& go = search.GoParams;
  const bool held = go.infinite || go.ponder.load();
  if (startedHere && held) return false;
  if (held || go.nodes < 1 || go.nodes > MaxSearchNodes)
    search.StopSearch();
  else
    search.WaitForSearch();  // the node limit ends it
  return true;
}

}  // namespace

// Once per process: the engine's start-up.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpProcess();
  return 0;
}

// One input: "uci", then its lines, each made cheap, handled and consumed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetEngine();
  E().HandleCommand("uci");

  const std::string input(reinterpret_cast<const char*>(data), size);
  int benchesLeft = BenchesPerInput;
  size_t handled = 0;
  for (size_t start = 0; start < input.size() && handled < MaxLinesPerInput;) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || !MakeCheap(line, benchesLeft)) continue;
    ++handled;
    Handle(line);
    if (SettleSearch(UpperCase(Tokens(line)[0]) == "GO")) ConsumeState();
  }
  E().Searcher->StopSearch();
  return 0;
}
