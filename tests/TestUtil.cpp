/*
 * Holds the one engine that the tests share and the helpers that work on its root position. Moves
 * are found by comparing UCI texts and played straight on that root, so what one helper plays the
 * next one sees until ResetEngine builds a new engine. Searches go through the engine's command
 * handler while stdout is redirected to a temporary file, which is read back as lines.
 */
#include "TestUtil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <sstream>

#include "EngineProcess.h"
#include "Eval.h"
#include "Hash.h"
#include "Iface.h"
#include "Main.h"
#include "Moves/Moves.h"
#include "Think/Think.h"
#include "Util.h"

namespace {
std::unique_ptr<Engine> CurrentEngine;
}  // namespace

void ResetEngine(const std::string& fen) {
  CurrentEngine.reset();  // its search stopped, before the new one draws the keys again
  CurrentEngine = std::make_unique<Engine>(TestStart);
  // A fatal assertion leaves only this function, not the test that called it.
  ASSERT_TRUE(CurrentEngine->TableReady);
  std::string why;
  ASSERT_TRUE(SetFEN(CurrentEngine->Root, fen, &why)) << why;
}

int32_t Evaluate(const Position& pos, int side) {
  PawnCacheTable cache;
  return Evaluate(pos, side, cache);
}

Engine& TestEngine() {
  if (!CurrentEngine) CurrentEngine = std::make_unique<Engine>(TestStart);
  return *CurrentEngine;
}

std::vector<std::string> MoveTexts(int side, bool allMoves) {
  MoveList list;
  GenerateMoves(Root(), side, allMoves, list);
  std::vector<std::string> texts;
  for (int i = 0; i < list.Count; ++i) texts.push_back(MoveText(list.Moves[i], true));
  return texts;
}

Move FindMove(const std::string& text) { return FindMove(Root(), text); }

Move FindMove(const Position& pos, const std::string& text) {
  MoveList list;
  // Generated moves may leave the own king attacked, so a match does not prove legality;
  // FindLegalText does.
  GenerateMoves(pos, pos.Side, AllMoves, list);
  for (int i = 0; i < list.Count; ++i)
    if (MoveText(list.Moves[i], true) == text) return list.Moves[i];
  ADD_FAILURE() << "no generated move " << text;
  return Move{};
}

void PlayMoves(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    // Looked up after the previous move is made: in "e2e4", "e7e5" the second text is sought among
    // Black's moves.
    MakeMove(Root(), FindMove(text));
  }
}

void ForEachLegalMove(int side, const std::function<void(const Move&)>& visit) {
  VisitLegalMoves(Root(), side, [&](const Move& move) {
    Root().LastMove = move;
    visit(move);
    return !::testing::Test::HasFatalFailure();
  });
}

bool FindLegalText(int side, const std::string& text, Move& move) {
  const auto named = [&](const Move& m) { return MoveText(m, true) == text; };
  // The visitor returns false at the first match, which ends the walk with false; the negation
  // turns that into "found".
  return !VisitLegalMoves(Root(), side, named, [&](const Move& m) {
    move = m;
    return false;
  });
}

std::vector<std::string> LegalMoves(const std::string& fen, const std::vector<std::string>& moves) {
  ResetEngine(fen);
  PlayMoves(moves);
  std::vector<std::string> texts;
  ForEachLegalMove(Root().Side, [&](const Move& move) { texts.push_back(MoveText(move, true)); });
  return texts;
}

const std::string Handshake =
    "id name Tarnwick v 2.17b\n"
    "id author Oldrecht\n"
    "option name Hash type spin default 1 min 1 max 512\n"
    "option name OwnBook type check default true\n"
    "option name Ponder type check default true\n"
    "option name Clear Hash type button\n"
    "uciok\n";

CapturedOutput::CapturedOutput() {
  // Text buffered earlier must reach the real stdout, not the file.
  std::fflush(stdout);
  file_ = std::tmpfile();
  saved_ = ::dup(STDOUT_FILENO);
  ::dup2(::fileno(file_), STDOUT_FILENO);
}

CapturedOutput::~CapturedOutput() {
  Restore();
  std::fclose(file_);
}

std::vector<std::string> CapturedOutput::Lines() {
  Restore();
  std::vector<std::string> lines;
  std::rewind(file_);
  std::string text;
  // An int keeps EOF distinct from the byte 0xFF.
  for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void CapturedOutput::Restore() {
  // A negative saved_ means stdout is already back, so the destructor may follow Lines().
  if (saved_ < 0) return;
  // Flushed while descriptor 1 is still the file, or the buffered tail would miss the capture.
  std::fflush(stdout);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
  saved_ = -1;
}

std::string WordAfter(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + " ");
  if (at == std::string::npos) return "";
  // For "info depth 5 nodes 12" and "depth", at is 4 and start 4 + 5 + 2 = 11, giving "5". A last
  // word has no space after it, and substr then stops at the line's end.
  const size_t start = at + key.size() + 2;
  return line.substr(start, line.find(' ', start) - start);
}

void InProcessSearches::SetUp() { NewEngine(); }

void InProcessSearches::NewEngine() {
  ResetEngine();
  TestEngine().UciMode = true;
}

// The engine outlives the test, so its search is stopped here.
void InProcessSearches::TearDown() { TestEngine().Searcher->StopSearch(); }

std::vector<std::string> InProcessSearches::SearchLines(const std::string& position, int depth) {
  TestEngine().HandleCommand(position);
  CapturedOutput out;
  TestEngine().HandleCommand("go depth " + std::to_string(depth));
  // Lines() ends the capture, so the search must finish first.
  TestEngine().Searcher->WaitForSearch();
  return out.Lines();
}

#ifdef TARNWICK_BOOK_TOOL
void BuildBook(const std::string& dir, const std::vector<std::string>& games) {
  EngineProcess tool(dir, {"build", "Tarnwick.bok", "-"}, TARNWICK_BOOK_TOOL);
  ASSERT_TRUE(tool.Started());
  for (const std::string& game : games) ASSERT_TRUE(tool.Send(game));
  // End of input tells the tool that no more games follow, so it has to precede the wait.
  tool.CloseInput();
  ASSERT_EQ(tool.WaitExit(), std::optional<int>(0));
}
#endif
