// Shared fixtures of the engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Iface.h"
#include "Moves/Moves.h"
#include "Vars/Vars.h"
#include "Vars/Position.h"

// What a test's engine starts with: keys and book draws from a fixed seed, so
// that they repeat from run to run, and no book.
inline constexpr EngineStart TestStart{.Seed = 12345, .Book = BookAtStart::Off};

// Builds a fresh engine for the running test (the one before is stopped and
// gone), as start-up builds one, from TestStart, with the given position.
void ResetEngine(const std::string& fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
// The engine ResetEngine built last (built at first use if none was), and its root position.
Engine& TestEngine();
inline Position& Root() { return TestEngine().Root; }

// Evaluate with a pawn cache made for the call alone: the score computed whole,
// as a test checks it (a search's evaluations share the search's cache).
int32_t Evaluate(const Position& pos, int side);

// Generated moves of side as UCI texts (promotion letter included), in list order.
std::vector<std::string> MoveTexts(int side, bool allMoves = AllMoves);

// The generated move of the side to move with this UCI text; fails the test if none.
Move FindMove(const Position& pos, const std::string& text);
Move FindMove(const std::string& text);  // in the root position

// Plays UCI move texts on the board with MakeMove, which hands each move over;
// unlike the position command it keeps no game record or counters.
void PlayMoves(const std::vector<std::string>& texts);

// Plays each legal move of side in turn (setting LastMove to it), calls visit
// with it, and takes it back; stops after a fatal test failure.
void ForEachLegalMove(int side, const std::function<void(const Move&)>& visit);

// The legal move of side with this UCI text (promotion letter included); false
// when there is none.
bool FindLegalText(int side, const std::string& text, Move& move);

// The legal moves (UCI texts, in generation order) of the position reached
// from fen by moves.
std::vector<std::string> LegalMoves(const std::string& fen, const std::vector<std::string>& moves = {});

// The word after " key " in an output line, empty when there is none.
std::string WordAfter(const std::string& line, const std::string& key);

// A scratch directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/tarnwick-test-XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::string path_;
};

#ifdef TARNWICK_BOOK_TOOL
// Builds dir/Tarnwick.bok with the book tool from PGN games read on its input.
void BuildBook(const std::string& dir, const std::vector<std::string>& games);
#endif

// The exact answer to "uci".
extern const std::string Handshake;

// Everything written to fd 1 between construction and Lines().
class CapturedOutput {
 public:
  CapturedOutput();
  ~CapturedOutput();
  std::vector<std::string> Lines();

 private:
  void Restore();
  std::FILE* file_;
  int saved_;
};

// Searches run in this process through the command handler, as a GUI would
// send them, in UCI mode with keys from a fixed seed (ResetEngine), so that
// the table's contents repeat from run to run.
class InProcessSearches : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh engine (ResetEngine) in UCI mode: a search starts with an empty table.
  static void NewEngine();

  // The output lines of one search of the position to depth, "bestmove" last.
  static std::vector<std::string> SearchLines(const std::string& position, int depth);
};
