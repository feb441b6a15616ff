#pragma once
// The settings file and the socket's folder, checked by the server's own rules.
#include <string>

#include "tools/internal/finding.hpp"

namespace tools {

// The settings file at rootDir/data/config/config.yaml: a problem when it cannot
// be read or does not parse as the server's settings (start-up would end), then
// the findings of checkSettingsMeaning.
void checkSettings(const std::string& rootDir, Report& report);

// The socket path rootDir/run/mirel.sock, without touching it: a problem when its
// folder is missing or the path is too long for a socket address. Nothing is
// created, bound or removed.
void checkSocketPath(const std::string& rootDir, Report& report);

}  // namespace tools
