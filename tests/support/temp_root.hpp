#pragma once
// Temporary folders and application root folders for tests.
#include <string>
#include <string_view>

namespace testsupport {

// Creates a fresh folder under $TMPDIR (or /tmp) whose name starts with `prefix`.
// Aborts on failure. The folder and all it holds are removed when the process
// that made it ends by returning from main or calling exit (each test runs in a
// process of its own, so that is when the test ends); a forked child leaves it.
std::string makeTempDir(std::string_view prefix);

// Writes `content` to `path`, creating missing parent folders. Aborts on failure.
void writeFile(const std::string& path, std::string_view content);

// Reads a whole file; empty text when it cannot be read.
std::string readFile(const std::string& path);

// A fresh application root folder with the folders the server needs (data/config,
// data/db, data/albums, run, templates) and an empty settings file. `path` has no
// trailing "/"; file(rel) joins a relative path onto it.
struct TempRoot {
  std::string path;

  TempRoot();
  std::string file(std::string_view relative) const;
  void write(std::string_view relative, std::string_view content) const;
};

}  // namespace testsupport
