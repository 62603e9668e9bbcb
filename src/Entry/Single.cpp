// The entry of a build for one processor level. A processor without the
// level's features is refused with one line on standard error before anything
// compiled for them runs: this file is compiled for the baseline, and its check
// comes before every static initialiser of the engine (priority 101 runs first).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Entry/Cpu.h"
#include "Entry/Entry.h"

#ifndef TARNWICK_REQUIRED_LEVEL
#define TARNWICK_REQUIRED_LEVEL -1  // not an x86-64 level: nothing to check
#endif

namespace {

[[gnu::constructor(101)]] void RefuseAnUnsuitableProcessor() {
  const int required = TARNWICK_REQUIRED_LEVEL;
  if (required < 0) return;
  const std::string missing = Cpu::MissingFeatures(required);
  if (missing.empty()) return;
  std::fprintf(stderr,
               "tarnwick: this build needs an %s processor, and this one lacks %s; use the universal build or "
               "one for %s\n",
               Cpu::LevelName(required), missing.c_str(), Cpu::LevelName(Cpu::HighestLevel()));
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) { return EngineMain(argc, argv); }
