// The entry of the universal x86-64 build: the engine is linked once per
// processor level, each copy compiled for its level in a namespace of its own,
// and this entry, compiled for the baseline, starts the copy for the highest
// level the processor supports (or the one TARNWICK_ARCH names, if it may).
//
// A copy's static initialisers may use its level's instructions, so the build
// moves them out of the program's list into a section of the copy's own
// (tw_init_<copy>, see UniversalMarks.h); only the chosen copy's are run,
// before its EngineMain.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Entry/Cpu.h"
#include "Entry/UniversalMarks.h"

#define TARNWICK_COPY(ns) \
  namespace ns {          \
  int EngineMain(int argc, char** argv); \
  }
TARNWICK_COPY(tarnwick_x86_64)
TARNWICK_COPY(tarnwick_x86_64_v2)
TARNWICK_COPY(tarnwick_x86_64_v3)
TARNWICK_COPY(tarnwick_x86_64_v4)
#undef TARNWICK_COPY

TARNWICK_INIT_BOUNDS(tarnwick_x86_64)
TARNWICK_INIT_BOUNDS(tarnwick_x86_64_v2)
TARNWICK_INIT_BOUNDS(tarnwick_x86_64_v3)
TARNWICK_INIT_BOUNDS(tarnwick_x86_64_v4)
TARNWICK_INIT_MARK(tarnwick_x86_64, Begin)
TARNWICK_INIT_MARK(tarnwick_x86_64_v2, Begin)
TARNWICK_INIT_MARK(tarnwick_x86_64_v3, Begin)
TARNWICK_INIT_MARK(tarnwick_x86_64_v4, Begin)

namespace {

struct Copy {
  int (*main)(int, char**);
  InitFunction* first;  // its initialisers, first to last (past the end)
  InitFunction* last;
};

const Copy Copies[Cpu::LevelCount] = {
    {tarnwick_x86_64::EngineMain, tarnwick_x86_64_First(), tarnwick_x86_64_Last()},
    {tarnwick_x86_64_v2::EngineMain, tarnwick_x86_64_v2_First(), tarnwick_x86_64_v2_Last()},
    {tarnwick_x86_64_v3::EngineMain, tarnwick_x86_64_v3_First(), tarnwick_x86_64_v3_Last()},
    {tarnwick_x86_64_v4::EngineMain, tarnwick_x86_64_v4_First(), tarnwick_x86_64_v4_Last()},
};

}  // namespace

int main(int argc, char** argv) {
  int level = Cpu::HighestLevel();
  if (level < 0) {
    std::fprintf(stderr, "tarnwick: this build is for x86-64 processors\n");
    return 1;
  }
  if (const char* wanted = std::getenv("TARNWICK_ARCH"); wanted != nullptr && *wanted != '\0') {
    const int named = Cpu::LevelNamed(wanted);
    if (named < 0) {
      std::fprintf(stderr, "tarnwick: TARNWICK_ARCH=%s is not one of x86-64, x86-64-v2, x86-64-v3, x86-64-v4\n",
                   wanted);
      return 1;
    }
    if (named > level) {
      std::fprintf(stderr, "tarnwick: TARNWICK_ARCH=%s: this processor lacks %s (it runs %s at most)\n", wanted,
                   Cpu::MissingFeatures(named).c_str(), Cpu::LevelName(level));
      return 1;
    }
    level = named;
  }
  const Copy& copy = Copies[level];
  for (InitFunction* f = copy.first; f != nullptr && f < copy.last; ++f)
    if (*f != nullptr) (*f)();
  return copy.main(argc, argv);
}
