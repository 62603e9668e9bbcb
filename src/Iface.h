// Iface: the command handler.
#pragma once

#include <cstdint>
#include <string>

#include "Arch.h"

inline namespace TARNWICK_NAMESPACE {

extern bool UciMode;       // "uci" was received
extern bool PonderOption;  // the Ponder option

// Interprets one input line; false only for "quit".
bool HandleCommand(std::string line);

}  // inline namespace TARNWICK_NAMESPACE
