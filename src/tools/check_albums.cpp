#include "tools/check_albums.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "albums/album.hpp"
#include "albums/file_access.hpp"
#include "albums/info_json.hpp"
#include "albums/names.hpp"
#include "albums/stanzas.hpp"
#include "base/file.hpp"
#include "base/path.hpp"
#include "base/unicode.hpp"
#include "tools/info_json_check.hpp"

namespace tools {
namespace {

constexpr std::string_view kAlbumsFolder = "./data/albums/";
constexpr std::string_view kLyricSuffix = ".lyric";
constexpr std::string_view kInfoFile = "info.json";

// The album as its folder names it, before info.json.
albums::Album albumFromName(std::string_view entryName) {
  const albums::NameParts parts = albums::parseAlbumName(entryName);
  albums::Album album;
  album.Release = parts.number;
  album.Name = parts.words;
  album.Path = albums::slugOf(album.Name);
  return album;
}

albums::Song songFromFile(std::string_view entryName, const std::string& folder, Report& report) {
  const albums::NameParts parts = albums::parseAlbumName(entryName);
  albums::Song song;
  song.NR = parts.number;
  song.Title = parts.words;
  song.Path = albums::slugOf(song.Title);
  const std::string path = base::joinPath(folder, entryName);
  std::string text;
  if (const base::FileError error = base::readWholeFile(path, text)) {
    report.problem(path, fmt::format("the lyric file cannot be read ({}); the song is left out",
                                     error.text(path)));
  }
  song.Lyrics = albums::splitStanzas(text);
  return song;
}

// Applies info.json as the catalogue does; false when the file cannot be opened.
bool applyInfoFile(const std::string& folder, albums::Album& album, Report& report) {
  const std::string path = base::joinPath(folder, kInfoFile);
  std::string content;
  const base::FileError error = base::readWholeFile(path, content);
  if (error && std::string_view(error.operation) == "open") {
    report.problem(path, fmt::format("info.json cannot be opened ({}); the album is left out",
                                     error.text(path)));
    return false;
  }
  if (error) {
    report.warning(path, fmt::format("info.json cannot be read to the end ({}); only what was read is "
                                     "used",
                                     error.text(path)));
  }
  for (std::string& warning : infoJsonWarnings(content)) report.warning(path, std::move(warning));
  albums::applyInfoJson(album, content);
  return true;
}

// A slug is looked up lower-cased, so one with capitals (set through info.json) is never found.
void checkSlug(const std::string& file, std::string_view what, const std::string& slug, Report& report) {
  if (base::toLowerUtf8(slug) != slug) {
    report.warning(file, fmt::format("the {} address \"{}\" has capitals; it can never be found", what, slug));
  }
}

void checkSongs(const std::string& folder, const albums::Album& album, std::size_t lyricFiles,
                Report& report) {
  const std::string infoPath = base::joinPath(folder, kInfoFile);
  if (album.Songs.size() != lyricFiles) {
    report.warning(infoPath, fmt::format("the album has {} songs after info.json but {} lyric files",
                                         album.Songs.size(), lyricFiles));
  }
  std::map<std::string, std::string> firstTitleOfSlug;
  for (const albums::Song& song : album.Songs) {
    checkSlug(infoPath, "song", song.Path, report);
    auto [first, inserted] = firstTitleOfSlug.emplace(song.Path, song.Title);
    if (!inserted) {
      report.warning(infoPath, fmt::format("the songs \"{}\" and \"{}\" share the address \"{}\"; only "
                                           "the first can be shown",
                                           first->second, song.Title, song.Path));
    }
  }
}

// Returns the album's address, or nothing when the server leaves the album out.
std::optional<std::string> checkAlbum(const std::string& albumsFolder, const std::string& entryName,
                                      Report& report) {
  const std::string folder = base::joinPath(albumsFolder, entryName);
  const albums::FolderListing listing = albums::listFolder(folder);
  if (!listing.error.empty()) {
    std::error_code ignored;
    if (std::filesystem::is_directory(folder, ignored)) {
      report.problem(folder, fmt::format("the album folder cannot be listed ({}); the album is left out",
                                         listing.error));
    } else {
      report.warning(folder, fmt::format("not an album folder ({}); the album list passes it over",
                                         listing.error));
    }
    return std::nullopt;
  }
  albums::Album album = albumFromName(entryName);
  std::size_t lyricFiles = 0;
  for (const std::string& name : listing.names) {
    if (!name.ends_with(kLyricSuffix)) continue;
    album.Songs.push_back(songFromFile(name, folder, report));
    ++lyricFiles;
  }
  if (!applyInfoFile(folder, album, report)) return std::nullopt;
  checkSlug(base::joinPath(folder, kInfoFile), "album", album.Path, report);
  checkSongs(folder, album, lyricFiles, report);
  return album.Path;
}

}  // namespace

void checkAlbums(const std::string& rootDir, Report& report) {
  const std::string folder = base::joinPath(rootDir, kAlbumsFolder);
  const albums::FolderListing listing = albums::listFolder(folder);
  if (!listing.error.empty()) {
    report.problem(folder, fmt::format("the albums folder cannot be listed ({}); the album list is "
                                       "empty",
                                       listing.error));
    return;
  }
  // The catalogue lists albums newest (highest name) first; an address taken by
  // a later folder name hides the earlier one.
  std::map<std::string, std::string> folderOfAddress;
  for (auto name = listing.names.rbegin(); name != listing.names.rend(); ++name) {
    if (name->starts_with('.')) continue;
    std::optional<std::string> address = checkAlbum(folder, *name, report);
    if (!address) continue;
    auto [first, inserted] = folderOfAddress.emplace(*address, *name);
    if (!inserted) {
      report.warning(base::joinPath(folder, *name),
                     fmt::format("the album has the address \"{}\" of {}, which comes first; it can "
                                 "never be shown",
                                 *address, first->second));
    }
  }
}

}  // namespace tools
