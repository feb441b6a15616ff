#pragma once
// Folder listing for the album tree, with the failure as a value.
#include <string>
#include <vector>

namespace albums {

struct FolderListing {
  std::vector<std::string> names;  // ascending byte order, without "." and ".."
  std::string error;               // empty on success, else "open PATH: cause" or "readdir PATH: cause"
};

// Lists the folder at `path`; entries of any kind are listed.
FolderListing listFolder(const std::string& path);

}  // namespace albums
