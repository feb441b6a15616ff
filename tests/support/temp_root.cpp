/*
 * Gives tests their folders and files on disk and clears the folders away at process end. Every
 * folder comes from makeTempDir, which records it in one process-wide list; the list's destructor
 * deletes them. TempRoot builds its layout inside such a folder, so it needs no destructor of its
 * own.
 */
#include "support/temp_root.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

namespace testsupport {
namespace {

// The folders this process made, removed as it ends. A child forked from it
// (a death test, a program about to start) ends without touching them.
class MadeFolders {
 public:
  // Locked because tests may make folders from several threads at once.
  void add(const std::string& path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
  }
  ~MadeFolders() {
    if (::getpid() != owner_) return;
    std::error_code ignored;  // a folder a test removed itself is already gone
    for (const std::string& path : paths_) std::filesystem::remove_all(path, ignored);
  }

 private:
  // Read when the list is first used, so a child forked later inherits the parent's id and differs
  // from its own getpid().
  const pid_t owner_ = ::getpid();
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

// Built on the first call and destroyed on a normal exit. An abort or a fatal signal skips the
// destructor and leaves the folders behind.
MadeFolders& madeFolders() {
  static MadeFolders folders;
  return folders;
}

}  // namespace

std::string makeTempDir(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The prefix "root" then gives "/tmp/mirel-root-XXXXXX", whose
  // X's mkdtemp overwrites in place, so pattern holds the real name afterwards.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mirel-" +
                        std::string(prefix) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  madeFolders().add(pattern);
  return pattern;
}

void writeFile(const std::string& path, std::string_view content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A file that did not open inserts nothing, which leaves the result empty.
  content << in.rdbuf();
  return content.str();
}

TempRoot::TempRoot() : path(makeTempDir("root")) {
  for (const char* dir : {"data/config", "data/db", "data/albums", "run", "templates"}) {
    std::filesystem::create_directories(path + "/" + dir);
  }
  write("data/config/config.yaml", "");
}

std::string TempRoot::file(std::string_view relative) const {
  return path + "/" + std::string(relative);
}

void TempRoot::write(std::string_view relative, std::string_view content) const {
  writeFile(file(relative), content);
}

}  // namespace testsupport
