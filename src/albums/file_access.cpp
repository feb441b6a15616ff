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
  FolderListing listing;
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) {
    listing.error = osError("open", path, errno);
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      if (errno != 0) listing.error = osError("readdir", path, errno);
      break;
    }
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") listing.names.emplace_back(name);
  }
  ::closedir(folder);
  // std::string compares as unsigned bytes: the byte order the catalogue relies on.
  std::sort(listing.names.begin(), listing.names.end());
  return listing;
}

}  // namespace albums
