#pragma once
// The listening UNIX socket that the reverse proxy connects to.
#include <string>

namespace app {

// Removes any file at `path`, logs "Creating UNIX socket: PATH", binds and listens
// on a UNIX stream socket there and gives the socket file mode 0777 whatever the
// umask, so that a proxy running as another user can connect. Returns the
// listening descriptor; throws base::StartupError with the system's error text.
int createSocket(const std::string& path);

}  // namespace app
