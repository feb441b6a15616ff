#pragma once
// Whole-file reading with the operating system's error.
#include <string>
#include <system_error>

namespace base {

// What failed while reading a file: the operation ("open" or "read") and the cause.
struct FileError {
  const char* operation = "";
  std::error_code cause;

  explicit operator bool() const { return static_cast<bool>(cause); }
  // "open PATH: no such file or directory": operation, path and cause, the form
  // every file error message of the system takes.
  std::string text(const std::string& path) const;
};

// Reads the file at `path` into `out`. On a read error `out` holds what was read
// before it.
FileError readWholeFile(const std::string& path, std::string& out);

}  // namespace base
