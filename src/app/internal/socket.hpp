#pragma once
// The listening UNIX socket that the reverse proxy connects to.
#include <string>

namespace app {

// Removes any file at `path`, logs "Creating UNIX socket: PATH", binds and listens
// on a UNIX stream socket there and gives the socket file mode 0660 and the group
// of its folder, whatever the umask: the proxy connects through that group, and
// no other local account can. Returns the listening descriptor; throws
// base::StartupError with the system's error text.
int createSocket(const std::string& path);

}  // namespace app
