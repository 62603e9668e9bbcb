// Iface: the engine record and its command handler.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Arch.h"
#include "Hash.h"
#include "Main.h"
#include "Think/Think.h"
#include "Vars/Position.h"

inline namespace TARNWICK_NAMESPACE {

// One engine, as a GUI sees it: the root position that "position" sets up, the
// options, the transposition table, the book and the search with its thread. The
// engine's main routine builds one; a test or a tool builds its own. The keys
// and the direction tables are constants, the same for every engine.
class Engine {
 public:
  // The start-up sequence: seeds the random generator, sets up a table of
  // start.HashMB, reads the book or not, and sets up the start
  // position. TableReady tells whether the table's memory was there.
  explicit Engine(const EngineStart& start = {});
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();  // a running search is stopped first

  // Interprets one input line; false only for "quit".
  bool HandleCommand(std::string line);

  Position Root{};            // set up by the command thread; a search plays on its own copy
  bool UciMode = false;       // "uci" was received
  bool PonderOption = true;   // the Ponder option
  TranspositionTable Table;
  bool TableReady = false;
  OpeningBook Book;
  std::unique_ptr<Search> Searcher;  // "go" fills it, its thread runs it
  // "setoption name Hash" and "Clear Hash" during a search, for after it.
  uint16_t PendingHashMB = 0;  // 0: none
  bool PendingClearHash = false;

 private:
  // Waits for a running search to end by its own limits, or ends one that has
  // none, so that a new "go" comes after its "bestmove".
  void FinishSearch();
  // The table options that came while a search ran: applied once it has ended.
  void ApplyTableOptions();
  void SetOptionCommand(std::string line);
  void GoCommand(std::string line);
  void BenchCommand(std::string line);
};

}  // inline namespace TARNWICK_NAMESPACE
