#include "albums/parse.hpp"

#include <string>

#include "albums/file_access.hpp"
#include "albums/info_json.hpp"
#include "albums/names.hpp"
#include "albums/stanzas.hpp"
#include "base/file.hpp"
#include "base/output.hpp"
#include "base/path.hpp"

namespace albums {
namespace {

constexpr std::string_view kLyricSuffix = ".lyric";
constexpr std::string_view kInfoFile = "info.json";

bool isLyricName(std::string_view name) { return name.ends_with(kLyricSuffix); }

}  // namespace

Song ParseSong(std::string_view entryName, std::string_view folder) {
  const NameParts parts = parseAlbumName(entryName);
  Song song;
  song.NR = parts.number;
  song.Title = parts.words;
  song.Path = slugOf(song.Title);
  const std::string path = base::joinPath(folder, entryName);
  std::string text;
  if (const base::FileError error = base::readWholeFile(path, text)) base::fatalLog(error.text(path));
  song.Lyrics = splitStanzas(text);
  return song;
}

std::shared_ptr<const Album> ParseAlbum(std::string_view albumsFolder, std::string_view entryName) {
  const NameParts parts = parseAlbumName(entryName);
  auto album = std::make_shared<Album>();
  album->Release = parts.number;
  album->Name = parts.words;
  album->Path = slugOf(album->Name);

  const std::string folder = base::joinPath(albumsFolder, entryName);
  const FolderListing listing = listFolder(folder);
  if (!listing.error.empty()) {
    base::plainText("Error read songs: " + listing.error);
    base::fatalLog(listing.error);
  }
  for (const std::string& name : listing.names) {
    if (isLyricName(name)) album->Songs.push_back(ParseSong(name, folder));
  }

  // A read that stops early still applies what arrived; only a missing or
  // unopenable file is fatal.
  const std::string infoPath = base::joinPath(folder, kInfoFile);
  std::string info;
  const base::FileError error = base::readWholeFile(infoPath, info);
  if (error && std::string_view(error.operation) == "open") {
    base::plainText("Error info.json: " + error.text(infoPath));
    base::fatalLog(error.text(infoPath));
  }
  applyInfoJson(*album, info);
  return album;
}

}  // namespace albums
