#pragma once
// Which version of a file is on disk, read with one stat: a page rendered from
// one version of the tour file is served again only while the file keeps it.
#include <cstdint>
#include <optional>
#include <string>

namespace app {

// A file changes identity when it is replaced (device, inode) or written
// (size, modification time to the nanosecond).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at `path`; nullopt when it cannot be stat'ed.
std::optional<FileIdentity> fileIdentity(const std::string& path);

}  // namespace app
