// The engine's entry, one copy per processor level in a universal build:
// start-up, the commands it takes from the shell, then one command per input
// line until "quit" or the end of input.
#include <cstdio>
#include <memory>
#include <string>

#include "Entry/Entry.h"
#include "Iface.h"
#include "Main.h"
#include "Think/Think.h"
#include "Util.h"

#ifndef TARNWICK_LEVEL_NAME
#define TARNWICK_LEVEL_NAME "native"
#endif
#ifndef TARNWICK_VERSION
#define TARNWICK_VERSION "dev"
#endif

inline namespace TARNWICK_NAMESPACE {

namespace {

// The processor features this copy was compiled for, as the compiler saw them.
std::string CompiledFeatures() {
  std::string features;
  const auto add = [&](bool on, const char* name) {
    if (on) features += std::string(features.empty() ? "" : " ") + name;
  };
#if defined(__x86_64__) || defined(_M_X64)
  add(true, "sse2");
#endif
#ifdef __SSE4_2__
  add(true, "sse4.2");
#endif
#ifdef __POPCNT__
  add(true, "popcnt");
#endif
#ifdef __AVX2__
  add(true, "avx2");
#endif
#ifdef __BMI2__
  add(true, "bmi2");
#endif
#ifdef __AVX512F__
  add(true, "avx512f");
#endif
#ifdef __AVX512BW__
  add(true, "avx512bw");
#endif
#if defined(__aarch64__)
  add(true, "neon");
#endif
  // The engine's own vector paths.
#if defined(TARNWICK_AVX512)
  add(true, "(sort and rays: avx512)");
#elif defined(TARNWICK_AVX2)
  add(true, "(sort: avx2, rays: portable)");
#else
  add(true, "(sort and rays: portable)");
#endif
  return features;
}

std::string CompilerName() {
#if defined(__clang__)
  return std::string("clang ") + __clang_version__;
#elif defined(__GNUC__)
  return std::string("g++ ") + __VERSION__;
#else
  return "unknown compiler";
#endif
}

constexpr const char* HelpText =
    "Tarnwick, a chess engine for the UCI protocol.\n"
    "\n"
    "Usage:\n"
    "  tarnwick               speak UCI on standard input and output (what a GUI starts)\n"
    "  tarnwick bench [depth] search the benchmark positions (depth 8 unless given,\n"
    "                         1 to 50), progress on standard error, and end with\n"
    "                         '<nodes> nodes <nps> nps'\n"
    "  tarnwick arch          the processor level in use and its features\n"
    "  tarnwick --version     version, processor level and compiler\n"
    "  tarnwick --help, -h    this text\n"
    "\n"
    "Started without arguments it waits for UCI commands: type 'uci', then for\n"
    "example 'go depth 10', and 'quit' to leave.\n"
    "\n"
    "The opening book Tarnwick.bok is read from the working directory. The command\n"
    "/usr/games/tarnwick that the Debian package installs starts the engine in the\n"
    "working directory when a Tarnwick.bok lies there, and otherwise in\n"
    "/usr/share/games/tarnwick/ with the default book.\n";

}  // namespace

std::string ArchText() { return std::string(TARNWICK_LEVEL_NAME) + ": " + CompiledFeatures(); }

std::string VersionText() {
  return std::string("Tarnwick ") + TARNWICK_VERSION + " " + TARNWICK_LEVEL_NAME + " " + CompilerName();
}

// A command line the engine cannot follow: one line on standard error, and
// the status a shell's usage error has.
int Refuse(const std::string& what) {
  std::fprintf(stderr, "tarnwick: %s; see 'tarnwick --help'\n", what.c_str());
  return 2;
}

int EngineMain(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  // Answers that need no start-up.
  if (argc == 2 && (first == "arch" || first == "--version" || first == "--help" || first == "-h")) {
    const std::string text = first == "arch" ? ArchText() + "\n" : first == "--version" ? VersionText() + "\n" : HelpText;
    std::fputs(text.c_str(), stdout);
    return 0;
  }
  // Anything else but "bench [depth]" is refused before standard input is
  // read: at a terminal a UCI loop started by mistake looks like a hang.
  int depth = 0;
  if (first == "bench") {
    if (argc > 3) return Refuse(std::string("unexpected argument '") + argv[3] + "'");
    if (argc == 3 && !ParseBenchDepth(argv[2], depth))
      return Refuse(std::string("bench depth must be a number from 1 to ") + std::to_string(MaxIterations) + ", not '" +
                    argv[2] + "'");
  } else if (argc > 1) {
    return Refuse(std::string(argc == 2 || first == "arch" || first == "--version" || first == "--help" || first == "-h"
                                  ? "unknown argument '" + first + "'"
                                  : "unexpected argument '" + std::string(argv[2]) + "'"));
  }

  const auto engine = std::make_unique<Engine>();
  if (!engine->TableReady) return 1;

  if (first == "bench") {
    engine->HandleCommand(depth != 0 ? "bench " + std::to_string(depth) : std::string("bench"));
    engine->HandleCommand("quit");
    return 0;
  }

  std::string line;
  while (ReadLine(line)) {
    if (line.empty()) continue;
    if (!engine->HandleCommand(line)) return 0;
  }
  engine->HandleCommand("quit");  // the GUI closed our input: leave as "quit" would
  return 0;
}

}  // inline namespace TARNWICK_NAMESPACE
