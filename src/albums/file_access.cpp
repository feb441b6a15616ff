/*
 * Reads a folder into a sorted list of names through the POSIX directory calls, and turns a failed
 * open or read into a text holding the operation, the path and the system's cause.
 */
#include "albums/file_access.hpp"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "base/file.hpp"

namespace albums {
namespace {

std::string osError(const char* operation, const std::string& path, int errorNumber) {
  return base::FileError{operation, {errorNumber, std::system_category()}}.text(path);
}

}  // namespace

FolderListing listFolder(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return base::fail(osError("open", path, errno));
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      // Saved first, since closedir may overwrite errno.
      const int readError = errno;
      ::closedir(folder);
      if (readError != 0) return base::fail(osError("readdir", path, readError));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  // std::string compares as unsigned bytes: the byte order the catalogue relies on.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace albums
