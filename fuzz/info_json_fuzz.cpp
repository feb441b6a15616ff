// An album's info.json, edited by hand. Properties: no content ends in an
// exception (a slip in the file must not take the site down), and the result
// depends on nothing but the content.
#include <cstdint>
#include <string>

#include "albums/album.hpp"
#include "albums/info_json.hpp"
#include "property.hpp"

namespace {

albums::Album folderAlbum() {
  albums::Album album;
  album.Name = "Rood licht";
  album.Release = "2024";
  album.Path = "rood-licht";
  for (const char* title : {"Zonder jou", "Kade"}) {
    albums::Song song;
    song.Title = title;
    album.Songs.push_back(song);
  }
  return album;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);
  albums::Album once = folderAlbum();
  albums::Album twice = folderAlbum();
  try {
    albums::applyInfoJson(once, content);
    albums::applyInfoJson(twice, content);
  } catch (...) {
    fuzz::require(false, "info.json content threw", content);
  }
  fuzz::require(once == twice, "the same content gives the same album");
  return 0;
}
