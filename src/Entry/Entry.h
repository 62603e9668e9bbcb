// The program's entry: the engine's main routine (one copy per processor level
// in a universal build) and what it tells about the build.
#pragma once

#include <string>

#include "Arch.h"

inline namespace TARNWICK_NAMESPACE {

// Start-up and the read loop; the shell commands bench, arch, --version and --help.
int EngineMain(int argc, char** argv);

// "<level>: <features>", what "tarnwick arch" prints.
std::string ArchText();
// "Tarnwick <version> <level> <compiler>", what "tarnwick --version" prints.
std::string VersionText();

}  // inline namespace TARNWICK_NAMESPACE
