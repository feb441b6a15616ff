#include "app/internal/socket.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/os_error.hpp"
#include "base/output.hpp"

namespace app {
namespace {

constexpr int kListenBacklog = SOMAXCONN;
// Owner and group may connect, nobody else: the proxy reaches the socket through
// the group, and no other local account gets past the proxy's limits.
constexpr mode_t kSocketMode = 0660;
// The socket file is made with no bit beyond kSocketMode, so that it is never
// open to others, not even between bind and chmod.
constexpr mode_t kSocketUmask = 0777 & ~kSocketMode;

// `error` arrives as a value, so the close() here cannot overwrite the errno being reported.
[[noreturn]] void fail(int fd, const std::string& what, int error) {
  if (fd >= 0) ::close(fd);
  throw base::StartupError(what + ": " + base::causeText({error, std::system_category()}));
}

// The socket file takes the group of its folder, which the operator gives to the
// proxy. A folder with the set-group-ID bit hands it on by itself; else the
// group is set here, which the system allows to a member of the group.
void giveFolderGroup(int fd, const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  const std::string folder = parent.empty() ? std::string(".") : parent;
  struct stat folderStatus;
  if (::stat(folder.c_str(), &folderStatus) != 0) fail(fd, fmt::format("stat {}", folder), errno);
  struct stat socketStatus;
  if (::stat(path.c_str(), &socketStatus) != 0) fail(fd, fmt::format("stat {}", path), errno);
  if (socketStatus.st_gid == folderStatus.st_gid) return;
  if (::chown(path.c_str(), static_cast<uid_t>(-1), folderStatus.st_gid) != 0) {
    fail(fd, fmt::format("chgrp {} to the group of {}", path, folder), errno);
  }
}

}  // namespace

int createSocket(const std::string& path) {
  ::unlink(path.c_str());  // a socket left by an earlier run, or nothing at all
  base::logLine("Creating UNIX socket: " + path);

  const std::string listenOp = "listen unix " + path;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path needs room for the terminating NUL.
  if (path.size() >= sizeof address.sun_path) fail(-1, listenOp + ": bind", ENAMETOOLONG);
  std::memcpy(address.sun_path, path.data(), path.size());

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail(-1, listenOp + ": socket", errno);
  const mode_t umaskBefore = ::umask(kSocketUmask);
  const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bindError = errno;
  ::umask(umaskBefore);
  if (bound != 0) fail(fd, listenOp + ": bind", bindError);
  if (::listen(fd, kListenBacklog) != 0) fail(fd, listenOp + ": listen", errno);
  giveFolderGroup(fd, path);
  if (::chmod(path.c_str(), kSocketMode) != 0) fail(fd, "chmod " + path, errno);
  return fd;
}

}  // namespace app
