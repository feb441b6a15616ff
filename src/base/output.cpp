#include "base/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "base/time_format.hpp"

namespace base {
namespace {

// One write per line; loops only for the rare short write on a pipe.
void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing standard stream
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string logText(std::string_view message) {
  std::string line = logTimestamp(std::chrono::system_clock::now());
  line += ' ';
  line += message;
  if (line.back() != '\n') line += '\n';
  return line;
}

// The process's log sink. `writing` is held while a line goes out and while the
// sink is swapped, so a line never meets a sink that is being replaced, and the
// lines of standard error's writers (log lines, the fatal line, the panic line)
// go out one after the other even when a write is split on a pipe.
struct ProcessSink {
  std::mutex writing;
  const LogSink standardError = descriptorSink(STDERR_FILENO);
  const LogSink* current = &standardError;
};

// Never destroyed: threads that outlive main may still log while the process ends.
ProcessSink& processSink() {
  static ProcessSink* const sink = new ProcessSink;
  return *sink;
}

void writeToStandardError(std::string_view line) {
  ProcessSink& sink = processSink();
  std::lock_guard lock(sink.writing);
  writeAll(STDERR_FILENO, line);
}

}  // namespace

void logLine(std::string_view message) {
  const std::string line = logText(message);
  ProcessSink& sink = processSink();
  std::lock_guard lock(sink.writing);
  (*sink.current)(line);
}

LogSink descriptorSink(int fd) {
  return [fd](std::string_view line) { writeAll(fd, line); };
}

ScopedLogSink::ScopedLogSink(LogSink sink) : sink_(std::move(sink)) {
  ProcessSink& process = processSink();
  std::lock_guard lock(process.writing);
  replaced_ = process.current;
  process.current = &sink_;
}

ScopedLogSink::~ScopedLogSink() {
  ProcessSink& process = processSink();
  std::lock_guard lock(process.writing);
  // Put back out of order, the sink restored would be one that has ended.
  if (process.current != &sink_) {
    writeAll(STDERR_FILENO, "log sink scopes ended out of order\n");
    std::abort();
  }
  process.current = replaced_;
}

void plainLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  writeAll(STDOUT_FILENO, line);
}

void plainText(std::string_view text) { writeAll(STDOUT_FILENO, text); }

void fatalLog(std::string_view message) {
  writeToStandardError(logText(message));
  std::_Exit(1);
}

// Fixed output: the "panic: " prefix is what the service journal is searched for.
void writePanic(std::string_view message) {
  std::string line = "panic: ";
  line += message;
  line += '\n';
  writeToStandardError(line);
}

}  // namespace base
