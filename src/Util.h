// Util: console input and output, the tokenizer, the random generator and the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Arch.h"

inline namespace TARNWICK_NAMESPACE {

// Writes text and one line feed to standard output in a single write, so that
// lines of the command thread and the search thread never interleave.
void WriteLine(const std::string& text);

// Reads one line from standard input without its terminator (LF or CR LF).
// Returns false at the end of input.
bool ReadLine(std::string& line);

#ifdef TARNWICK_ONE_THREAD
// Without threads the command lines reach the engine only while it hands the
// worker its thread: LetCommandsIn() does so (in a search at most every 20 ms,
// else false at once; waiting for an answer's release, once more than seen
// lines are waiting). The lines that came wait, in order, for ReadLine();
// WaitingCommand() reads the one at index (0 the first) without taking it.
bool LetCommandsIn(bool waiting, size_t seen);
bool WaitingCommand(size_t index, std::string& line);
void DropWaitingCommand(size_t index);
#endif

// Splits the first token off line: the text before the first separator (empty
// when line starts with it); line keeps what follows that one separator. An
// empty line gives an empty token.
std::string NextToken(std::string& line, char separator = ' ');

// ASCII case conversion of a whole text.
std::string UpperCase(std::string text);
std::string LowerCase(std::string text);

// Reads an optionally signed decimal integer; saturates beyond 18 digits.
// False (and value untouched) when text is not one.
bool ParseDecimal(const std::string& text, int64_t& value);

// The process-wide pseudo-random generator: seeded once at start-up from the
// clock; tests and bench seed it with a constant to make keys reproducible.
void SeedRandom(uint64_t seed);
void SeedRandomFromClock();
uint32_t Random(uint32_t n);  // uniform in 0..n-1

// Milliseconds on a monotonic clock, as a floating-point number.
double ClockMs();

}  // inline namespace TARNWICK_NAMESPACE
