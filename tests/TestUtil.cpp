#include "TestUtil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "Hash.h"
#include "Iface.h"
#include "Main.h"
#include "Moves.h"
#include "Think.h"
#include "Util.h"

void ResetEngine(const std::string& fen) {
  StopSearch();
  PonderOption = 1;
  ASSERT_TRUE(StartEngine({.Seed = 12345, .Book = BookAtStart::Off}));
  RootPosition.LastMove = Move{};
  std::string why;
  ASSERT_TRUE(SetFEN(RootPosition, fen, &why)) << why;
}

std::vector<std::string> MoveTexts(int side, bool allMoves) {
  MoveList list;
  GenerateMoves(RootPosition, side, allMoves, list);
  std::vector<std::string> texts;
  for (int i = 0; i < list.Count; ++i) texts.push_back(MoveText(list.Moves[i], true));
  return texts;
}

Move FindMove(const std::string& text) { return FindMove(RootPosition, text); }

Move FindMove(const Position& pos, const std::string& text) {
  MoveList list;
  GenerateMoves(pos, pos.Side, AllMoves, list);
  for (int i = 0; i < list.Count; ++i)
    if (MoveText(list.Moves[i], true) == text) return list.Moves[i];
  ADD_FAILURE() << "no generated move " << text;
  return Move{};
}

void PlayMoves(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    MakeMove(RootPosition, FindMove(text));
  }
}

void ForEachLegalMove(int side, const std::function<void(const Move&)>& visit) {
  VisitLegalMoves(RootPosition, side, [&](const Move& move) {
    RootPosition.LastMove = move;
    visit(move);
    return !::testing::Test::HasFatalFailure();
  });
}

bool FindLegalText(int side, const std::string& text, Move& move) {
  const auto named = [&](const Move& m) { return MoveText(m, true) == text; };
  return !VisitLegalMoves(RootPosition, side, named, [&](const Move& m) {
    move = m;
    return false;
  });
}

std::vector<std::string> LegalMoves(const std::string& fen, const std::vector<std::string>& moves) {
  ResetEngine(fen);
  PlayMoves(moves);
  std::vector<std::string> texts;
  ForEachLegalMove(RootPosition.Side, [&](const Move& move) { texts.push_back(MoveText(move, true)); });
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
  for (int c; (c = std::fgetc(file_)) != EOF;) text += static_cast<char>(c);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void CapturedOutput::Restore() {
  if (saved_ < 0) return;
  std::fflush(stdout);
  ::dup2(saved_, STDOUT_FILENO);
  ::close(saved_);
  saved_ = -1;
}

std::string WordAfter(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + " ");
  if (at == std::string::npos) return "";
  const size_t start = at + key.size() + 2;
  return line.substr(start, line.find(' ', start) - start);
}

void InProcessSearches::SetUp() {
  savedUciMode_ = UciMode;
  ResetEngine();
  UciMode = 1;
}

void InProcessSearches::TearDown() {
  StopSearch();
  UciMode = savedUciMode_;
  RootPosition.LastMove = Move{};
}

std::vector<std::string> InProcessSearches::SearchLines(const std::string& position, int depth) {
  HandleCommand(position);
  CapturedOutput out;
  HandleCommand("go depth " + std::to_string(depth));
  WaitForSearch();
  return out.Lines();
}
