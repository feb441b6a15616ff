#include "base/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

}  // namespace

void logLine(std::string_view message) { writeAll(STDERR_FILENO, logText(message)); }

void plainLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  writeAll(STDOUT_FILENO, line);
}

void plainText(std::string_view text) { writeAll(STDOUT_FILENO, text); }

void fatalLog(std::string_view message) {
  logLine(message);
  std::_Exit(1);
}

void writePanic(std::string_view message) {
  std::string line = "panic: ";
  line += message;
  line += '\n';
  writeAll(STDERR_FILENO, line);
}

}  // namespace base
