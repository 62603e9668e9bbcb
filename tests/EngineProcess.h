// EngineProcess: the engine binary as a child process, driven through pipes the
// way a GUI drives it. Every read and wait has a deadline, so a silent or hung
// engine fails a test instead of hanging the suite; the destructor kills the
// child if it is still there.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class EngineProcess {
 public:
  using Duration = std::chrono::milliseconds;
  // Only a guard against a hung engine: slow builds (sanitizers, a loaded machine) need room.
  static constexpr Duration DefaultTimeout{60000};

  // Starts binary (when empty: the engine under test, TARNWICK_BINARY) with
  // args, in workDir when it is not empty. Standard error is shared with the
  // test program, so that sanitizer reports of the child show in the test log.
  explicit EngineProcess(const std::string& workDir = "", const std::vector<std::string>& args = {},
                         const std::string& binary = "");
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Whether the child process exists; a binary that cannot be run exits at
  // once with status 127.
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Writes text and a line feed to the engine's input; false when the engine
  // does not take it before the deadline (or its input is closed).
  bool Send(const std::string& line, Duration timeout = DefaultTimeout);
  // Writes bytes as they are, without adding a line feed.
  bool SendRaw(const std::string& bytes, Duration timeout = DefaultTimeout);
  // Closes the engine's input: it sees the end of its input.
  void CloseInput();

  // The next output line without its line feed (a carriage return stays), or
  // nothing when no whole line arrives before the deadline or output ended.
  std::optional<std::string> ReadLine(Duration timeout = DefaultTimeout);
  // Reads lines until one starts with prefix and returns it; the lines read
  // before it are appended to skipped when given.
// Sends the commands and "isready"; lines gets the output before "readyok".
  // False when the engine did not answer.
  bool Ask(const std::vector<std::string>& commands, std::vector<std::string>* lines);
    std::optional<std::string> WaitForLine(const std::string& prefix, Duration timeout = DefaultTimeout,
                                         std::vector<std::string>* skipped = nullptr);
  // Raw output bytes up to and including the first occurrence of marker; nothing
  // when it does not arrive before the deadline (the bytes stay unread).
  std::optional<std::string> ReadUntil(const std::string& marker, Duration timeout = DefaultTimeout);
  // Every output byte that arrives within the period (all that is already
  // buffered included).
  std::string ReadFor(Duration period);
  // True once the engine closed its output and everything buffered was read.
  bool OutputEnded() const { return outputClosed_ && buffer_.empty(); }

  // Waits for the engine to exit: its exit status, 128 + the signal number when
  // a signal ended it, nothing when it is still running at the deadline.
  std::optional<int> WaitExit(Duration timeout = DefaultTimeout);
  // Kills the engine (SIGKILL) and reaps it; nothing happens when it has exited.
  void Kill();

 private:
  // Moves whatever output arrives before the deadline into buffer_; false when
  // the deadline passed or output ended without new bytes.
  bool Fill(std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int input_ = -1;   // our end of the engine's standard input
  int output_ = -1;  // our end of the engine's standard output
  bool outputClosed_ = false;
  std::optional<int> exitStatus_;
  std::string buffer_;  // output read from the pipe and not yet handed out
};
