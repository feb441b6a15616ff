#pragma once
// Whole-file reading with the operating system's error.
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.hpp"

namespace base {

// What failed while reading a file: the operation ("open" or "read") and the cause.
struct FileError {
  const char* operation = "";
  std::error_code cause;

  bool isOpen() const { return std::string_view(operation) == "open"; }
  // "open PATH: no such file or directory": operation, path and cause, the form
  // every file error message of the system takes.
  std::string text(const std::string& path) const;
};

// Reads the file at `path` into `out`. On a read error `out` holds what was read
// before it, for callers that can use part of a file.
Status<FileError> readWholeFile(const std::string& path, std::string& out);

// Reads the open descriptor `fd` to its end into `out`, as readWholeFile does,
// and closes it.
Status<FileError> readWholeDescriptor(int fd, std::string& out);

}  // namespace base
