// Processor levels from CPUID and XGETBV.
#include "Entry/Cpu.h"

#include <cstdint>
#include <string>

#if defined(__x86_64__) || defined(_M_X64)
#include <cpuid.h>
#define TARNWICK_X86 1
#endif

namespace Cpu {

namespace {

constexpr const char* Names[LevelCount] = {"x86-64", "x86-64-v2", "x86-64-v3", "x86-64-v4"};

#ifdef TARNWICK_X86
// A feature: the level that first needs it, its name, and where CPUID says it is.
struct Feature {
  int level;
  const char* name;
  unsigned leaf, subleaf;
  int reg;  // 0 EAX, 1 EBX, 2 ECX, 3 EDX
  int bit;
};

constexpr Feature Features[] = {
    {X86_64_V2, "cx16", 1, 0, 2, 13},       {X86_64_V2, "lahf", 0x80000001, 0, 2, 0},
    {X86_64_V2, "popcnt", 1, 0, 2, 23},     {X86_64_V2, "sse3", 1, 0, 2, 0},
    {X86_64_V2, "sse4.1", 1, 0, 2, 19},     {X86_64_V2, "sse4.2", 1, 0, 2, 20},
    {X86_64_V2, "ssse3", 1, 0, 2, 9},       {X86_64_V3, "avx", 1, 0, 2, 28},
    {X86_64_V3, "avx2", 7, 0, 1, 5},        {X86_64_V3, "bmi1", 7, 0, 1, 3},
    {X86_64_V3, "bmi2", 7, 0, 1, 8},        {X86_64_V3, "f16c", 1, 0, 2, 29},
    {X86_64_V3, "fma", 1, 0, 2, 12},        {X86_64_V3, "lzcnt", 0x80000001, 0, 2, 5},
    {X86_64_V3, "movbe", 1, 0, 2, 22},      {X86_64_V3, "osxsave", 1, 0, 2, 27},
    {X86_64_V4, "avx512f", 7, 0, 1, 16},    {X86_64_V4, "avx512bw", 7, 0, 1, 30},
    {X86_64_V4, "avx512cd", 7, 0, 1, 28},   {X86_64_V4, "avx512dq", 7, 0, 1, 17},
    {X86_64_V4, "avx512vl", 7, 0, 1, 31},
};

bool Has(const Feature& feature) {
  unsigned r[4] = {};
  const unsigned top = __get_cpuid_max(feature.leaf & 0x80000000u, nullptr);
  if (top < feature.leaf) return false;
  __cpuid_count(feature.leaf, feature.subleaf, r[0], r[1], r[2], r[3]);
  return (r[feature.reg] >> feature.bit) & 1;
}

// The register state the operating system saves (XCR0); only read when OSXSAVE says it may be.
uint64_t SavedState() {
  unsigned eax, ebx, ecx, edx;
  __cpuid(1, eax, ebx, ecx, edx);
  if (!((ecx >> 27) & 1)) return 0;
  unsigned low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
}

// Whether the system saves what the level's registers need: SSE and AVX state
// for v3, and the three AVX-512 parts besides for v4.
bool StateSaved(int level) {
  const uint64_t state = SavedState();
  if (level >= X86_64_V4) return (state & 0xE6) == 0xE6;
  if (level >= X86_64_V3) return (state & 0x6) == 0x6;
  return true;
}
#endif

}  // namespace

const char* LevelName(int level) { return level >= 0 && level < LevelCount ? Names[level] : "unknown"; }

int LevelNamed(const std::string& name) {
  for (int level = 0; level < LevelCount; ++level)
    if (name == Names[level]) return level;
  return -1;
}

std::string MissingFeatures(int level) {
  std::string missing;
#ifdef TARNWICK_X86
  for (const Feature& feature : Features)
    if (feature.level <= level && !Has(feature)) missing += std::string(missing.empty() ? "" : " ") + feature.name;
  if (missing.empty() && !StateSaved(level))
    missing = level >= X86_64_V4 ? "operating system support for AVX-512" : "operating system support for AVX";
#else
  missing = "an x86-64 processor";
  (void)level;
#endif
  return missing;
}

int HighestLevel() {
#ifdef TARNWICK_X86
  int level = X86_64;
  while (level + 1 < LevelCount && MissingFeatures(level + 1).empty()) ++level;
  return level;
#else
  return -1;
#endif
}

}  // namespace Cpu
