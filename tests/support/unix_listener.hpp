#pragma once
// A listening UNIX stream socket for a server under test.
#include <string>

namespace testsupport {

// Binds a socket at `path` and listens on it; adds a test failure when it
// cannot. The caller owns the descriptor (a server takes it over).
int listenAt(const std::string& path);

}  // namespace testsupport
