// Think: "TEST", the move generator's speed, and "bench", the search's signature.
#include <cstdio>
#include <string>

#include "Moves.h"
#include "Think.h"
#include "Util.h"

namespace {
constexpr int GeneratorCalls = 5000000;

// The general floating-point format: up to 15 significant digits, no trailing zeros.
std::string FormatGeneral(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}
}  // namespace

// RunGeneratorTest(): five million generations of white's moves in the current position.
std::string RunGeneratorTest() {
  static MoveList list;
  SearchStart = ClockMs();
  for (int i = 0; i < GeneratorCalls; ++i) {
    GenerateMoves(White, 1, list);
    asm volatile("" : : "r"(&list) : "memory");  // every generation is work to be measured
  }
  SearchNow = ClockMs();
  const int64_t ms = static_cast<int64_t>(SearchNow - SearchStart);
  return "Nodes=" + std::to_string(GeneratorCalls) + " Time=" + FormatGeneral(static_cast<double>(ms) / 1000) +
         " NPS=" + FormatGeneral(GeneratorCalls / static_cast<double>(ms) * 1000);
}
