/*
 * Reads a path or an open descriptor to its end in 16 KiB chunks, returning failures as a
 * FileError.
 */
#include "base/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"

namespace base {

std::string FileError::text(const std::string& path) const {
  return std::string(operation) + " " + path + ": " + causeText(cause);
}

Status<FileError> readWholeFile(const std::string& path, std::string& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(FileError{"open", {errno, std::system_category()}});
  // From here the descriptor belongs to readWholeDescriptor, which closes it after success and
  // failure alike.
  return readWholeDescriptor(fd, out);
}

Status<FileError> readWholeDescriptor(int fd, std::string& out) {
  Status<FileError> result;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      result = fail(FileError{"read", {errno, std::system_category()}});
      break;
    }
    // Appends, so text already in `out` stays in front.
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return result;
}

}  // namespace base
