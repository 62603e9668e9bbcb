// The processor levels of x86-64 and what this processor supports, read
// before any code compiled for a higher level runs. Compiled for the baseline
// in every build, outside the engine's namespace.
#pragma once

#include <string>

namespace Cpu {

enum Level { X86_64, X86_64_V2, X86_64_V3, X86_64_V4, LevelCount };

// "x86-64", "x86-64-v2", ...
const char* LevelName(int level);
// The level named so; -1 for another name.
int LevelNamed(const std::string& name);

// The highest level this processor and its operating system support (AVX and
// AVX-512 need the system to save their registers too). On other processors: -1.
int HighestLevel();

// The features of level that this processor lacks, as names ("avx2 bmi2").
std::string MissingFeatures(int level);

}  // namespace Cpu
