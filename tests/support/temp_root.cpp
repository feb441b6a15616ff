#include "support/temp_root.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

std::string makeTempDir(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/mirel-" +
                        std::string(prefix) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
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
