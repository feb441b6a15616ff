#pragma once
// Folder listing for the album tree, with the failure as a value.
#include <string>
#include <vector>

#include "base/result.hpp"

namespace albums {

// The names in a folder in ascending byte order, without "." and "..", or why
// they could not be read: "open PATH: cause" or "readdir PATH: cause".
using FolderListing = base::Result<std::vector<std::string>, std::string>;

// Lists the folder at `path`; entries of any kind are listed.
FolderListing listFolder(const std::string& path);

}  // namespace albums
