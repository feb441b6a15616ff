#pragma once
// The process's output forms. Every line goes out in one write(2), so lines of
// concurrent threads never interleave and show at once on a pipe or the journal.
#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace base {

// Writes "YYYY/MM/DD HH:MM:SS " (local time), the message and a line feed unless
// the message already ends with one, to standard error.
void logLine(std::string_view message);

template <class... Args>
void logf(fmt::format_string<Args...> format, Args&&... args) {
  logLine(fmt::format(format, std::forward<Args>(args)...));
}

// Writes the text and a line feed to standard output.
void plainLine(std::string_view text);

// Writes the text to standard output as it is, with no line feed.
void plainText(std::string_view text);

// Writes a log line and ends the process at once with status 1, without clean-up:
// destructors do not run, the socket file stays and the database is not closed.
[[noreturn]] void fatalLog(std::string_view message);

// A failure that ends start-up. Thrown by start-up steps and caught once, by the
// entry point, which writes "panic: " and the message and exits with status 2
// after the objects already built (the database) have been closed.
class StartupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes "panic: ", the message and a line feed to standard error.
void writePanic(std::string_view message);

}  // namespace base
