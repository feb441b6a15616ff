/*
 * Reads the album tree through open descriptors: a TreeFolder holds one folder open, and folder,
 * list and readFile each resolve an entry name against that descriptor rather than walking a full
 * path again. The stored path goes into messages, not into system calls, so renaming a parent
 * folder does not lead a later call elsewhere. Names passed in are meant to be single entries,
 * because O_NOFOLLOW checks only the last component of a path. Each descriptor has one owner, and
 * moving a TreeFolder hands it over.
 */
#include "albums/file_access.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

#include "base/path.hpp"

namespace albums {
namespace {

std::string osError(const char* operation, const std::string& path, int errorNumber) {
  return base::FileError{operation, {errorNumber, std::system_category()}}.text(path);
}

// d_type is not filled on every file system; then the entry itself is asked.
bool isLink(int folderFd, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_LNK;
  struct stat status;
  // AT_SYMLINK_NOFOLLOW makes fstatat describe the link itself; without it S_ISLNK could not be
  // true here. When the call fails the entry counts as no link and lands in `names`, where opening
  // it with O_NOFOLLOW still refuses a link.
  return ::fstatat(folderFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

}  // namespace

base::Result<TreeFolder, std::string> TreeFolder::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return base::fail(osError("open", path, errno));
  return TreeFolder(fd, path);
}

// The source is left with -1, which the destructor skips, so the descriptor is closed once.
TreeFolder::TreeFolder(TreeFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

TreeFolder& TreeFolder::operator=(TreeFolder&& other) noexcept {
  // Without this test a self-move would close the very descriptor the object is to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

TreeFolder::~TreeFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::string TreeFolder::pathOf(std::string_view name) const { return base::joinPath(path_, name); }

base::Result<TreeFolder, std::string> TreeFolder::folder(std::string_view name) const {
  // openat needs a terminating zero, which a string_view does not promise.
  const std::string entry(name);
  const int fd = ::openat(fd_, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return base::fail(osError("open", pathOf(name), errno));
  return TreeFolder(fd, pathOf(name));
}

FolderListing TreeFolder::list() const {
  // The listing gets a descriptor of its own: readdir moves it, and closedir closes it.
  const int listFd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return base::fail(osError("open", path_, errno));
  DIR* folder = ::fdopendir(listFd);
  if (folder == nullptr) {
    // The cause is saved first, because close may overwrite errno.
    const int openError = errno;
    ::close(listFd);
    return base::fail(osError("open", path_, openError));
  }
  FolderEntries entries;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end;
    // only a zero set before each call tells the two apart.
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) {
      const int readError = errno;
      ::closedir(folder);
      if (readError != 0) return base::fail(osError("readdir", path_, readError));
      break;
    }
    // The view points into readdir's buffer, which the next call may overwrite; emplace_back
    // copies the name before that.
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    (isLink(fd_, *entry) ? entries.links : entries.names).emplace_back(name);
  }
  // std::string compares as unsigned bytes: the byte order the catalogue relies on.
  std::sort(entries.names.begin(), entries.names.end());
  std::sort(entries.links.begin(), entries.links.end());
  return entries;
}

base::Status<base::FileError> TreeFolder::readFile(std::string_view name, std::string& out) const {
  const std::string entry(name);
  const int fd = ::openat(fd_, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return base::fail(base::FileError{"open", {errno, std::system_category()}});
  return base::readWholeDescriptor(fd, out);
}

// Passes an opening error on unchanged, so a caller handles both failures as one FolderListing.
FolderListing listOpened(const base::Result<TreeFolder, std::string>& folder) {
  if (!folder) return base::fail(folder.error());
  return folder.value().list();
}

std::string linkSkippedText(const std::string& path) {
  return "left out, a symbolic link is never followed in the album tree: " + path;
}

}  // namespace albums
