#pragma once
// Builds album trees under a fresh temporary root for the catalogue tests.
#include <string>
#include <string_view>

#include "support/temp_root.hpp"

namespace albumtest {

struct AlbumTree {
  testsupport::TempRoot root;

  std::string albumsFolder() const { return root.file("data/albums"); }
  // An album folder holding `lyricNames` (each with two stanzas) and an info.json.
  void addAlbum(std::string_view folder, std::initializer_list<std::string_view> lyricNames = {},
                std::string_view infoJson = "{}") const {
    const std::string base = "data/albums/" + std::string(folder) + "/";
    for (std::string_view name : lyricNames) root.write(base + std::string(name), "couplet\n\nrefrein\n");
    root.write(base + "info.json", infoJson);
  }
};

}  // namespace albumtest
