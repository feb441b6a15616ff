#pragma once
// Reading the album tree without following a symbolic link. The albums folder is
// opened as the operator set it up; everything below it is reached from the open
// folder (openat with O_NOFOLLOW), so a link in the tree, or one swapped in after
// the listing, is never followed: a link placed there must not publish a file
// from elsewhere (the settings, /etc) as a song page.
#include <string>
#include <string_view>
#include <vector>

#include "base/file.hpp"
#include "base/result.hpp"

namespace albums {

// A folder's entries in ascending byte order, without "." and "..": the symbolic
// links apart from the rest.
struct FolderEntries {
  std::vector<std::string> names;
  std::vector<std::string> links;
};

// The entries, or why they could not be read: "open PATH: cause" or "readdir PATH: cause".
using FolderListing = base::Result<FolderEntries, std::string>;

// An open folder of the album tree. Movable, not copyable; closes its descriptor.
class TreeFolder {
 public:
  // Opens the folder at `path` (a link there, made by the operator, is followed).
  static base::Result<TreeFolder, std::string> open(const std::string& path);

  TreeFolder(TreeFolder&& other) noexcept;
  TreeFolder& operator=(TreeFolder&& other) noexcept;
  TreeFolder(const TreeFolder&) = delete;
  TreeFolder& operator=(const TreeFolder&) = delete;
  ~TreeFolder();

  const std::string& path() const { return path_; }
  // The path of the entry `name` in this folder, for messages.
  std::string pathOf(std::string_view name) const;

  // The entry `name` opened as a folder; a link or a file is refused
  // ("open PATH: cause").
  base::Result<TreeFolder, std::string> folder(std::string_view name) const;
  FolderListing list() const;
  // Reads the file `name` into `out`, refusing a link; on a read error `out`
  // holds what was read before it.
  base::Status<base::FileError> readFile(std::string_view name, std::string& out) const;

 private:
  TreeFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::string path_;
};

// The entries of `folder`, or why it could not be opened or listed.
FolderListing listOpened(const base::Result<TreeFolder, std::string>& folder);

// The line that says a link in the tree is passed over.
std::string linkSkippedText(const std::string& path);

}  // namespace albums
