// Shared fixtures of the engine's tests.
#pragma once

#include <string>
#include <vector>

#include "Vars.h"

// Sets up the engine as start-up does, with a fixed random seed so that keys and
// book draws repeat from run to run, and the given position.
void ResetEngine(const std::string& fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");

// Generated moves of side as UCI texts (promotion letter included), in list order.
std::vector<std::string> MoveTexts(int side, int allMoves = 1);

// The generated move of the side to move with this UCI text; fails the test if none.
Move FindMove(const std::string& text);

// Plays UCI move texts as the position command does (MakeMove, flip Side).
void PlayMoves(const std::vector<std::string>& texts);
