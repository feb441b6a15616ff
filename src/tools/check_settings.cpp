/*
 * Reads the settings file and looks at the place of the socket under an application root, and adds
 * what would keep the server from starting to the report. The settings go through reading, parsing
 * and meaning in that order, and the first failure ends the chain. The socket check shares nothing
 * with that chain but the root and the report.
 */
#include "tools/internal/checks.hpp"

#include <sys/stat.h>
#include <sys/un.h>

#include <fmt/format.h>


#include "app/config_file.hpp"
#include "base/file.hpp"
#include "base/path.hpp"

namespace tools {
namespace {

constexpr char kSettingsFile[] = "data/config/config.yaml";
constexpr char kSocketFile[] = "run/mirel.sock";
constexpr char kSocketFolder[] = "run";
// sun_path holds the path and its terminating NUL.
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un{}.sun_path) - 1;

// stat follows symbolic links, so a link to a folder counts as one. When stat itself fails, the
// answer is false.
bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void checkSettings(const std::string& rootDir, Report& report) {
  const std::string path = base::joinPath(rootDir, kSettingsFile);
  std::string text;
  if (const base::Status<base::FileError> read = base::readWholeFile(path, text); !read) {
    report.stop(path, fmt::format("the settings file cannot be read ({}); the server would not start",
                                     read.error().text(path)));
    return;
  }
  const base::Result<app::Config, std::string> parsed = app::parseConfig(text);
  if (!parsed) {
    report.stop(path, fmt::format("the settings do not parse: {}; the server would not start",
                                     parsed.error()));
    return;
  }
  // Needs both the raw text and the parsed values, so it runs only once both steps above have
  // succeeded.
  checkSettingsMeaning(path, text, parsed.value(), report);
}

void checkSocketPath(const std::string& rootDir, Report& report) {
  const std::string folder = base::joinPath(rootDir, kSocketFolder);
  const std::string socket = base::joinPath(rootDir, kSocketFile);
  if (!isFolder(folder)) {
    report.stop(folder, "the folder for the socket is missing; the server would not start");
  }
  // Tested even when the folder is missing, so one run can report both. On Linux sun_path has 108
  // bytes: a path of 107 passes, one of 108 is reported.
  if (socket.size() > kMaxSocketPath) {
    report.stop(socket, fmt::format("the socket path is {} bytes, longer than the {} a socket address "
                                       "holds; the server would not start",
                                       socket.size(), kMaxSocketPath));
  }
}

}  // namespace tools
