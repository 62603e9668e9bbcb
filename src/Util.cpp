// Util: console, tokenizer, random generator, clock.
#include "Util.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>  // strdup, strlen
#include <random>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#include <emscripten/threading.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#elif defined(_WIN32)
#include <fcntl.h>  // _O_BINARY
#include <io.h>     // _setmode()
#endif

inline namespace TARNWICK_NAMESPACE {

namespace {
// Made on first use: a global that needs code at start-up would run before a
// universal build has chosen the copy of the engine for this processor.
std::mt19937_64& Generator() {
  static std::mt19937_64 generator(0);
  return generator;
}

// One write per line; retried until the whole line is out.
void WriteOut(const char* data, size_t left) {
  while (left > 0) {
    ssize_t written = ::write(STDOUT_FILENO, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // the GUI is gone; nothing sensible is left to do with the line
    }
    data += written;
    left -= static_cast<size_t>(written);
  }
}

#ifdef __EMSCRIPTEN_PTHREADS__
// In a browser, a write from one of the engine's threads is handed to the
// worker's own thread, which posts the line to the page. Handed over and
// waited for, each line held the search up by a round trip between threads
// (a millisecond or more): the lines go on a queue instead, in the order
// written, and the worker's thread writes them and frees each copy.
void WriteOutAndFree(char* line) {
  WriteOut(line, std::strlen(line));
  std::free(line);
}
#endif

}  // namespace

// WriteLine(): the text and a line feed, in one write.
void WriteLine(const std::string& text) {
#ifdef _WIN32
  // In text mode Windows would write every LF as CR LF: lines end as on Linux.
  static const int binaryOutput = _setmode(_fileno(stdout), _O_BINARY);
  (void)binaryOutput;
#endif
  std::string out;
  out.reserve(text.size() + 1);
  out += text;
  out += '\n';
#ifdef __EMSCRIPTEN_PTHREADS__
  if (!emscripten_is_main_runtime_thread()) {
    if (char* line = strdup(out.c_str())) emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_VI, WriteOutAndFree, line);
    return;
  }
#endif
  WriteOut(out.data(), out.size());
}

#if defined(__EMSCRIPTEN__)
// In a browser there is no standard input: the Web Worker that hosts the
// engine hands over each command line it receives from the page through
// tarnwick_command(), and ReadLine() waits for them here. What WriteLine()
// writes, the runtime passes to the worker's script line by line.
namespace {
std::mutex InputMutex;
std::condition_variable InputSignal;
std::deque<std::string> InputLines;
}  // namespace

#ifdef TARNWICK_ONE_THREAD
// Without threads, an engine with nothing to do hands the worker its thread
// until the next command line comes, rather than looking for one every few
// milliseconds (a phone's battery would pay for that).
EM_ASYNC_JS(void, SleepUntilCommand, (), {
  await new Promise((resolve) => { Module.wakeForCommand = resolve; });
});
EM_JS(void, WakeForCommand, (), {
  const wake = Module.wakeForCommand;
  Module.wakeForCommand = null;
  if (wake) wake();
});
#endif

// tarnwick_command(): called by the worker's script for every command line.
extern "C" EMSCRIPTEN_KEEPALIVE void tarnwick_command(const char* line) {
  {
    std::lock_guard<std::mutex> lock(InputMutex);
    InputLines.emplace_back(line);
  }
  InputSignal.notify_one();
#ifdef TARNWICK_ONE_THREAD
  WakeForCommand();
#endif
}

#ifdef TARNWICK_ONE_THREAD
// Without threads nothing can come while the engine computes: it hands the
// worker its thread back (emscripten_sleep, through Asyncify) and the lines
// that came meanwhile are in the queue when it resumes.
constexpr double PollIntervalMs = 20;

bool LetCommandsIn(bool waiting, size_t seen) {
  static double lastPoll = 0;
  const double clock = ClockMs();
  if (!waiting && clock - lastPoll < PollIntervalMs) return false;
  lastPoll = clock;
  if (waiting && InputLines.size() <= seen)
    SleepUntilCommand();
  else
    emscripten_sleep(0);
  return true;
}

bool WaitingCommand(size_t index, std::string& line) {
  if (index >= InputLines.size()) return false;
  line = InputLines[index];
  return true;
}

void DropWaitingCommand(size_t index) { InputLines.erase(InputLines.begin() + static_cast<std::ptrdiff_t>(index)); }
#endif

// ReadLine(): the next command line; the page never closes its input.
bool ReadLine(std::string& line) {
#ifdef TARNWICK_ONE_THREAD
  while (InputLines.empty()) SleepUntilCommand();
#else
  std::unique_lock<std::mutex> lock(InputMutex);
  InputSignal.wait(lock, [] { return !InputLines.empty(); });
#endif
  line = std::move(InputLines.front());
  InputLines.pop_front();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}
#else
// ReadLine(): one line of standard input, read through C's streams (the
// C++ ones would need code at start-up; see Generator).
bool ReadLine(std::string& line) {
#ifdef _WIN32
  // Text mode on Windows would take a stray Ctrl-Z byte for the end of input;
  // a CR before the LF is dropped below instead. (Standard output is
  // WriteLine()'s, which switches it before its first line.)
  static const int binaryInput = _setmode(_fileno(stdin), _O_BINARY);
  (void)binaryInput;
#endif
  line.clear();
  int c = std::getchar();
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::getchar()) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}
#endif

// NextToken(): the tokenizer of the command handler and the FEN reader.
std::string NextToken(std::string& line, char separator) {
  size_t at = line.find(separator);
  std::string token;
  if (at == std::string::npos) {
    token.swap(line);
    line.clear();
  } else {
    token = line.substr(0, at);
    line.erase(0, at + 1);
  }
  return token;
}

std::string UpperCase(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// ParseDecimal(): numbers of "setoption" and "go".
bool ParseDecimal(const std::string& text, int64_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  int64_t result = 0;
  constexpr int64_t Saturated = 999999999999999999;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result >= Saturated / 10 ? Saturated : result * 10 + (text[i] - '0');
  }
  value = negative ? -result : result;
  return true;
}

void SeedRandom(uint64_t seed) { Generator().seed(seed); }

void SeedRandomFromClock() {
  SeedRandom(static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

// Random(): uniform in 0..n-1 (n at least 1). The draw is written out rather
// than left to std::uniform_int_distribution, whose method each standard
// library picks for itself: the keys, and with them every search, must be the
// same whatever library the engine is built with. This is the multiply-and-
// reject method (Lemire) on the generator's 64 bits: the high half of the
// 128-bit product, drawn again while the low half falls in the biased zone.
uint32_t Random(uint32_t n) {
  const uint64_t range = static_cast<uint64_t>(static_cast<uint32_t>(n - 1)) + 1;
  unsigned __int128 product = static_cast<unsigned __int128>(Generator()()) * range;
  uint64_t low = static_cast<uint64_t>(product);
  if (low < range) {
    const uint64_t threshold = (0 - range) % range;
    while (low < threshold) {
      product = static_cast<unsigned __int128>(Generator()()) * range;
      low = static_cast<uint64_t>(product);
    }
  }
  return static_cast<uint32_t>(product >> 64);
}

double ClockMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // inline namespace TARNWICK_NAMESPACE
