/*
 * Turns a path into a listening UNIX stream socket: whatever sits at the path is unlinked, then
 * socket, bind, listen and chmod run in that order. Each failing step goes through fail(), so the
 * caller gets a listening descriptor or a StartupError.
 */
#include "app/internal/socket.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/os_error.hpp"
#include "base/output.hpp"

namespace app {
namespace {

constexpr int kListenBacklog = SOMAXCONN;

// `error` arrives as a value, so the close() here cannot overwrite the errno being reported.
[[noreturn]] void fail(int fd, const std::string& what, int error) {
  if (fd >= 0) ::close(fd);
  throw base::StartupError(what + ": " + base::causeText({error, std::system_category()}));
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
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    fail(fd, listenOp + ": bind", errno);
  }
  if (::listen(fd, kListenBacklog) != 0) fail(fd, listenOp + ": listen", errno);
  // Must follow bind, which creates the file with the umask applied; connecting needs write
  // permission on it.
  if (::chmod(path.c_str(), 0777) != 0) fail(fd, "chmod " + path, errno);
  return fd;
}

}  // namespace app
