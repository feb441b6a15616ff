#pragma once
// The process's output forms. Log lines go to the process's log sink: standard
// error, unless a ScopedLogSink has put another in its place (a test's capture).
// The sink receives each line whole, one line at a time, so lines of concurrent
// threads never interleave; standard error gets each line in one write(2), so it
// shows at once on a pipe or the journal.
#include <fmt/format.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace base {

// Writes "YYYY/MM/DD HH:MM:SS " (local time), the message and a line feed unless
// the message already ends with one, to the process's log sink.
void logLine(std::string_view message);

template <class... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  logLine(fmt::format(format, std::forward<Args>(args)...));
}

// Receives one whole log line (prefix, message and line feed) per call, never two
// calls at once. A sink must not log: the process's sink is busy while it runs.
using LogSink = std::function<void(std::string_view line)>;

// Writes each line to the descriptor `fd` in one write(2) (more only after a short
// write on a pipe). The process's sink, unless replaced, is descriptorSink(STDERR_FILENO).
LogSink descriptorSink(int fd);

// Makes `sink` the process's log sink while the object lives, then puts back the
// one it replaced. Scopes nest and end in the reverse order of their start; one
// that ends out of order aborts the process.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(LogSink sink);
  ~ScopedLogSink();
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  LogSink sink_;
  const LogSink* replaced_;
};

// Writes the text and a line feed to standard output.
void plainLine(std::string_view text);

// Writes the text to standard output as it is, with no line feed.
void plainText(std::string_view text);

// Writes a log line to standard error, whatever sink is installed (a sink in
// memory would end with the process), and ends the process at once with status 1,
// without clean-up: destructors do not run, the socket file stays and the
// database is not closed.
[[noreturn]] void fatalLog(std::string_view message);

// A failure that ends start-up. Thrown by start-up steps and caught once, by the
// entry point, which writes "panic: " and the message and exits with status 2
// after the objects already built (the database) have been closed.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes "panic: ", the message and a line feed to standard error, whatever sink
// is installed: the process ends right after it.
void writePanic(std::string_view message);

}  // namespace base
