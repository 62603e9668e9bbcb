// The engine's entry, one copy per processor level in a universal build:
// start-up, the commands it takes from the shell, then one command per input
// line until "quit" or the end of input.
#include <cstdio>
#include <memory>
#include <string>

#include "Entry/Entry.h"
#include "Iface.h"
#include "Main.h"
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
    "  tarnwick bench [depth] search the benchmark positions (depth 8 unless given) and\n"
    "                         end with '<nodes> nodes <nps> nps'\n"
    "  tarnwick arch          the processor level in use and its features\n"
    "  tarnwick --version     version, processor level and compiler\n"
    "  tarnwick --help        this text\n"
    "\n"
    "The opening book Tarnwick.bok is read from the working directory.\n";

}  // namespace

std::string ArchText() { return std::string(TARNWICK_LEVEL_NAME) + ": " + CompiledFeatures(); }

std::string VersionText() {
  return std::string("Tarnwick ") + TARNWICK_VERSION + " " + TARNWICK_LEVEL_NAME + " " + CompilerName();
}

int EngineMain(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  // Answers that need no start-up.
  if (first == "arch" || first == "--version" || first == "--help") {
    const std::string text = first == "arch" ? ArchText() + "\n" : first == "--version" ? VersionText() + "\n" : HelpText;
    std::fputs(text.c_str(), stdout);
    return 0;
  }

  const auto engine = std::make_unique<Engine>();
  if (!engine->TableReady) return 1;

  if (first == "bench") {
    engine->HandleCommand(argc > 2 ? std::string("bench ") + argv[2] : std::string("bench"));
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
