// Iface: the command handler.
#pragma once

#include <cstdint>
#include <string>

#include "Arch.h"

inline namespace TARNWICK_NAMESPACE {

extern uint8_t UciMode;       // 1 once "uci" was received
extern uint8_t PonderOption;  // the Ponder option

// Interprets one input line; false only for "quit".
bool HandleCommand(std::string line);

}  // inline namespace TARNWICK_NAMESPACE
