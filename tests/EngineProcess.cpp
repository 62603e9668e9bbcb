/*
 * Runs a chess engine as a child process and talks to it through two pipes, one to its standard
 * input and one from its standard output. Both parent ends are non-blocking, so reads and writes
 * wait in poll under a deadline set by the caller. Fill moves output into buffer_, and the reading
 * methods cut lines or byte runs from it, leaving the rest for the next call. The exit status is
 * collected once and kept, because a child can be reaped only once.
 */
#include "EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#ifndef TARNWICK_BINARY
#define TARNWICK_BINARY "tarnwick"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline, for poll(); 0 once it has passed.
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The upper bound keeps the value within an int for very long timeouts; the callers loop, so a
  // shortened wait is simply repeated.
  return static_cast<int>(std::clamp<long long>(left, 0, 1000000));
}

// The exit code, or 128 + the signal number as a shell reports it.
int DecodeStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Setting -1 makes a second call harmless, as when the destructor follows CloseInput.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

EngineProcess::EngineProcess(const std::string& workDir, const std::vector<std::string>& args,
                             const std::string& binary) {
  // A write to an engine that has gone must fail with EPIPE, not end the tests.
  ::signal(SIGPIPE, SIG_IGN);

  int toChild[2], fromChild[2];
  // O_CLOEXEC keeps the child from holding the parent's ends after exec. With a copy of the write
  // end of its own input, it would never see end of file after CloseInput. The dup2 copies do not
  // carry the flag and stay open.
  if (::pipe2(toChild, O_CLOEXEC) != 0) return;
  if (::pipe2(fromChild, O_CLOEXEC) != 0) {
    ::close(toChild[0]);
    ::close(toChild[1]);
    return;
  }

  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are made.
  const std::string path = binary.empty() ? TARNWICK_BINARY : binary;
  std::vector<std::string> argStrings{path};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  // These pointers lead into argStrings, which must not change before execv.
  std::vector<char*> argv;
  for (std::string& arg : argStrings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // the engine gets the default disposition back
    if (::dup2(toChild[0], STDIN_FILENO) < 0 || ::dup2(fromChild[1], STDOUT_FILENO) < 0) ::_exit(126);
    // execv does not search PATH and runs after this chdir, so a relative binary path is looked up
    // from workDir.
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  // pid_ stays negative after a failed fork, which makes WaitExit and Kill do nothing.
  if (pid_ < 0) {
    ::close(toChild[1]);
    ::close(fromChild[0]);
    return;
  }
  input_ = toChild[1];
  output_ = fromChild[0];
  ::fcntl(input_, F_SETFL, ::fcntl(input_, F_GETFL) | O_NONBLOCK);
  ::fcntl(output_, F_SETFL, ::fcntl(output_, F_GETFL) | O_NONBLOCK);
}

EngineProcess::~EngineProcess() {
  CloseFd(input_);
  Kill();
  CloseFd(output_);
}

bool EngineProcess::Send(const std::string& line, Duration timeout) { return SendRaw(line + "\n", timeout); }

// A pipe may take only part of the bytes, so done tracks the progress. After a false result some
// of them may already have been sent.
bool EngineProcess::SendRaw(const std::string& bytes, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  size_t done = 0;
  while (input_ >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;  // EPIPE: the engine is gone
    pollfd p{input_, POLLOUT, 0};
    if (::poll(&p, 1, MsLeft(deadline)) <= 0 && Clock::now() >= deadline) return false;
  }
  return input_ >= 0;
}

void EngineProcess::CloseInput() { CloseFd(input_); }

// Adds at most one chunk and returns true if buffer_ grew; false means the deadline passed or the
// output closed.
bool EngineProcess::Fill(Clock::time_point deadline) {
  while (!outputClosed_) {
    char chunk[4096];
    const ssize_t n = ::read(output_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<size_t>(n));
      return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      outputClosed_ = true;
      break;
    }
    if (errno == EINTR) continue;
    const int ms = MsLeft(deadline);
    pollfd p{output_, POLLIN, 0};
    // Gives up only when no time was left before the poll, so one more read follows a wait that
    // ran out.
    if (::poll(&p, 1, ms) == 0 && ms == 0) return false;
  }
  return false;
}

// Drops the newline but keeps a carriage return. An unfinished line stays in buffer_ when this
// fails.
std::optional<std::string> EngineProcess::ReadLine(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  size_t end;
  while ((end = buffer_.find('\n')) == std::string::npos)
    if (!Fill(deadline)) return std::nullopt;
  std::string line = buffer_.substr(0, end);
  buffer_.erase(0, end + 1);
  return line;
}

std::optional<std::string> EngineProcess::WaitForLine(const std::string& prefix, Duration timeout,
                                                      std::vector<std::string>* skipped) {
  const auto deadline = Clock::now() + timeout;
  // The deadline covers all lines together, not each one.
  while (auto line = ReadLine(std::chrono::duration_cast<Duration>(deadline - Clock::now()))) {
    if (line->starts_with(prefix)) return line;
    if (skipped) skipped->push_back(*line);
  }
  return std::nullopt;
}

std::optional<std::string> EngineProcess::ReadUntil(const std::string& marker, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  size_t at;
  while ((at = buffer_.find(marker)) == std::string::npos)
    if (!Fill(deadline)) return std::nullopt;
  std::string bytes = buffer_.substr(0, at + marker.size());
  buffer_.erase(0, at + marker.size());
  return bytes;
}

std::string EngineProcess::ReadFor(Duration period) {
  const auto deadline = Clock::now() + period;
  while (Clock::now() < deadline && !outputClosed_) Fill(deadline);
  std::string bytes;
  bytes.swap(buffer_);
  return bytes;
}

std::optional<int> EngineProcess::WaitExit(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exitStatus_ && pid_ > 0) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Kept for later calls, since a second waitpid on the same child would fail. A child killed
      // by signal 9 gives 137.
      exitStatus_ = DecodeStatus(status);
      break;
    }
    if (r < 0 && errno != EINTR) break;
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return exitStatus_;
}

void EngineProcess::Kill() {
  // Once reaped, the pid may belong to another process and must not be signalled.
  if (pid_ <= 0 || exitStatus_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  if (r == pid_) exitStatus_ = DecodeStatus(status);
}

// "readyok" marks the end of the replies: lines receives what came before it, including output
// still unread from earlier commands.
bool EngineProcess::Ask(const std::vector<std::string>& commands, std::vector<std::string>* lines) {
  for (const std::string& command : commands)
    if (!Send(command)) return false;
  return Send("isready") && WaitForLine("readyok", DefaultTimeout, lines).has_value();
}
