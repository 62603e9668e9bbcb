// The entry of the universal x86-64 build: the engine is linked once per
// processor level, each copy compiled for its level in a namespace of its own,
// and this entry, compiled for the baseline, starts the copy for the highest
// level the processor supports (or the one TARNWICK_ARCH names, if it may).
// No code of a copy runs before that choice: the engine has no global that
// needs code at start-up, and the build checks that each copy has none.
#include <cstdio>
#include <cstdlib>

#include "Entry/Cpu.h"

// Each copy's entry routine (Entry/Engine.cpp, in the copy's namespace).
#define TARNWICK_COPY(ns) \
  namespace ns {          \
  int EngineMain(int argc, char** argv); \
  }
TARNWICK_COPY(tarnwick_x86_64)
TARNWICK_COPY(tarnwick_x86_64_v2)
TARNWICK_COPY(tarnwick_x86_64_v3)
TARNWICK_COPY(tarnwick_x86_64_v4)
#undef TARNWICK_COPY

namespace {

int (*const EngineMains[Cpu::LevelCount])(int, char**) = {
    tarnwick_x86_64::EngineMain,
    tarnwick_x86_64_v2::EngineMain,
    tarnwick_x86_64_v3::EngineMain,
    tarnwick_x86_64_v4::EngineMain,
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
  return EngineMains[level](argc, argv);
}
