#include "TestUtil.h"

#include <gtest/gtest.h>

#include "Hash.h"
#include "Iface.h"
#include "Main.h"
#include "Moves.h"
#include "Think.h"
#include "Util.h"

void ResetEngine(const std::string& fen) {
  StopSearch();
  SeedRandom(12345);
  PonderOption = 1;
  HashSizeMB = 1;
  InitHash();
  BookEnabled = 0;
  LastMove = Move{};
  std::string why;
  ASSERT_TRUE(SetFEN(fen, &why)) << why;
}

std::vector<std::string> MoveTexts(int side, int allMoves) {
  MoveList list;
  GenerateMoves(side, allMoves, list);
  std::vector<std::string> texts;
  for (int i = 0; i < list.Count; ++i) texts.push_back(MoveText(list.Moves[i], true));
  return texts;
}

Move FindMove(const std::string& text) {
  MoveList list;
  GenerateMoves(Side, 1, list);
  for (int i = 0; i < list.Count; ++i)
    if (MoveText(list.Moves[i], true) == text) return list.Moves[i];
  ADD_FAILURE() << "no generated move " << text;
  return Move{};
}

void PlayMoves(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    MakeMove(FindMove(text));
    Side = static_cast<uint8_t>(1 - Side);
  }
}
