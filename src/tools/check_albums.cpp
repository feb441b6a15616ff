/*
 * Goes through the album tree the way the site loads it and reports what would be dropped, hidden
 * or misread. checkAlbums() visits the folders from the highest name down, and checkAlbum()
 * rebuilds each album in memory: first from the folder name, then from the lyric files, last from
 * info.json. Checks on addresses run on that finished album, since info.json can change them. An
 * empty optional means the item is passed over and the reason has already been reported, so
 * callers just skip it.
 */
#include "tools/internal/checks.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "albums/album.hpp"
#include "albums/file_access.hpp"
#include "albums/info_json.hpp"
#include "albums/names.hpp"
#include "albums/stanzas.hpp"
#include "base/file.hpp"
#include "base/path.hpp"
#include "base/unicode.hpp"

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

// The song as the catalogue reads it; nothing when the server leaves it out.
std::optional<albums::Song> songFromFile(std::string_view entryName, const albums::TreeFolder& folder,
                                         Report& report) {
  const std::string path = folder.pathOf(entryName);
  std::string text;
  // Any read failure drops the song, even one after part of the text was read; applyInfoFile() is
  // more lenient and keeps a partial info.json.
  if (const base::Status<base::FileError> read = folder.readFile(entryName, text); !read) {
    report.leftOut(path, fmt::format("the lyric file cannot be read ({}); the song is left out",
                                     read.error().text(path)));
    return std::nullopt;
  }
  const albums::NameParts parts = albums::parseAlbumName(entryName);
  albums::Song song;
  song.NR = parts.number;
  song.Title = parts.words;
  song.Path = albums::songSlug(parts);
  song.Lyrics = albums::splitStanzas(decodedAsTheSiteReads(path, text, report));
  return song;
}

// Applies info.json as the catalogue does; false when the file cannot be opened.
bool applyInfoFile(const albums::TreeFolder& folder, albums::Album& album, Report& report) {
  const std::string path = folder.pathOf(kInfoFile);
  std::string content;
  const base::Status<base::FileError> read = folder.readFile(kInfoFile, content);
  if (!read && read.error().isOpen()) {
    report.leftOut(path, fmt::format("info.json cannot be opened ({}); the album is left out",
                                     read.error().text(path)));
    return false;
  }
  // Past this point a failed read still leaves usable content, so the album stays in and the text
  // read so far is applied.
  if (!read) {
    report.warning(path, fmt::format("info.json cannot be read to the end ({}); only what was read is "
                                     "used",
                                     read.error().text(path)));
  }
  const std::string text = decodedAsTheSiteReads(path, content, report);
  for (std::string& warning : infoJsonWarnings(text)) report.warning(path, std::move(warning));
  // Runs on an album that already has its name, address and songs from the file names, so those
  // serve as the starting values for info.json.
  albums::applyInfoJson(album, text);
  return true;
}

// A slug is looked up lower-cased, so one with capitals (set through info.json) is never found.
void checkSlug(const std::string& file, std::string_view what, const std::string& slug, Report& report) {
  // Compares the whole address with its lower-cased copy, so letters outside ASCII count too; an
  // empty address passes.
  if (base::toLowerUtf8(slug) != slug) {
    report.warning(file, fmt::format("the {} address \"{}\" has capitals; it can never be found", what, slug));
  }
}

void checkSongs(const std::string& folder, const albums::Album& album,
                const std::vector<std::string>& lyricFiles, Report& report) {
  const std::string infoPath = base::joinPath(folder, kInfoFile);
  if (album.Songs.size() != lyricFiles.size()) {
    report.warning(infoPath, fmt::format("the album has {} songs after info.json but {} lyric files",
                                         album.Songs.size(), lyricFiles.size()));
  }
  // Where a song came from: its lyric file, or info.json for songs beyond them.
  auto sourceOf = [&](std::size_t index) {
    // With 10 lyric files and 12 songs, indexes 10 and 11 have no file and are put down to
    // info.json.
    return index < lyricFiles.size() ? lyricFiles[index] : std::string(kInfoFile);
  };
  std::map<std::string, std::size_t> firstOfSlug;
  for (std::size_t i = 0; i < album.Songs.size(); ++i) {
    const albums::Song& song = album.Songs[i];
    checkSlug(infoPath, "song", song.Path, report);
    // emplace() keeps the index already stored, so when songs 0, 3 and 5 share an address, 3 and 5
    // are each reported against 0.
    auto [first, inserted] = firstOfSlug.emplace(song.Path, i);
    if (!inserted) {
      report.warning(base::joinPath(folder, sourceOf(i)),
                     fmt::format("the songs of {} and {} share the address \"{}\"; only the first can be "
                                 "shown",
                                 sourceOf(first->second), sourceOf(i), song.Path));
    }
  }
}

// A lyric file is named NN_Title.lyric; other names still load, but not as meant.
void checkLyricName(const std::string& path, std::string_view name, Report& report) {
  const albums::NameParts parts = albums::parseAlbumName(name);
  // The caller has tested that the name ends with the suffix, so the subtraction cannot wrap below
  // zero.
  const std::string_view stem = name.substr(0, name.size() - kLyricSuffix.size());
  std::string reading;
  // The first reason that fits is the one reported. 1.5_Intro.lyric has the stem 1.5_Intro, so it
  // is reported for its dot and the track number is not looked at.
  if (stem.find('.') != std::string_view::npos) {
    reading = "everything from the first \".\" on is cut off";
  } else if (parts.number.empty() ||
             parts.number.find_first_not_of("0123456789") != std::string::npos) {
    reading = "the part before the first \"_\" is taken for the track number";
  } else if (parts.words.empty()) {
    reading = "there is no title after the track number";
  } else {
    return;
  }
  report.warning(path, fmt::format("{}: the song reads as track \"{}\" titled \"{}\"; name the file "
                                   "like 03_Zonder_Jou.lyric",
                                   reading, parts.number, parts.words));
}

// A link in the tree is never followed: what it points to stays unpublished.
void reportLink(const std::string& path, std::string_view what, Report& report) {
  report.leftOut(path, fmt::format("a symbolic link is never followed in the album tree; the {} is left out",
                                   what));
}

// Returns the album's address, or nothing when the server leaves the album out.
std::optional<std::string> checkAlbum(const albums::TreeFolder& albumsFolder, const std::string& entryName,
                                      Report& report) {
  const std::string path = albumsFolder.pathOf(entryName);
  const base::Result<albums::TreeFolder, std::string> opened = albumsFolder.folder(entryName);
  const albums::FolderListing listing = albums::listOpened(opened);
  // This one test stands for both opening and listing the folder; opened.value() is used below
  // only after it has passed.
  if (!listing) {
    std::error_code ignored;
    // Separates a real folder that cannot be listed, which is a lost album, from a stray file that
    // was never one. With the error_code overload a failing test does not throw and counts as not
    // a folder.
    if (std::filesystem::is_directory(path, ignored)) {
      report.leftOut(path, fmt::format("the album folder cannot be listed ({}); the album is left out",
                                       listing.error()));
    } else {
      report.warning(path, fmt::format("not an album folder ({}); the album list passes it over",
                                       listing.error()));
    }
    return std::nullopt;
  }
  const albums::TreeFolder& folder = opened.value();
  bool infoIsLink = false;
  for (const std::string& link : listing.value().links) {
    if (link == kInfoFile) {
      infoIsLink = true;
      reportLink(folder.pathOf(link), "album", report);
    } else if (link.ends_with(kLyricSuffix)) {
      reportLink(folder.pathOf(link), "song", report);
    }
  }
  // Returns after the loop, not inside it, so that linked lyric files of the same album are
  // reported as well.
  if (infoIsLink) return std::nullopt;
  albums::Album album = albumFromName(entryName);
  std::vector<std::string> lyricFiles;
  for (const std::string& name : listing.value().names) {
    if (!name.ends_with(kLyricSuffix)) continue;
    checkLyricName(folder.pathOf(name), name, report);
    std::optional<albums::Song> song = songFromFile(name, folder, report);
    // Skipping before both push_back calls keeps lyricFiles[i] the file that gave album.Songs[i];
    // checkSongs() names files by that index.
    if (!song) continue;
    album.Songs.push_back(*std::move(song));
    lyricFiles.push_back(name);
  }
  // Has to follow the song loop and precede the checks: it works on the songs gathered above, and
  // the checks must see the addresses it leaves behind.
  if (!applyInfoFile(folder, album, report)) return std::nullopt;
  checkSlug(folder.pathOf(kInfoFile), "album", album.Path, report);
  checkSongs(folder.path(), album, lyricFiles, report);
  return album.Path;
}

}  // namespace

void checkAlbums(const std::string& rootDir, Report& report) {
  const std::string folder = base::joinPath(rootDir, kAlbumsFolder);
  const base::Result<albums::TreeFolder, std::string> opened = albums::TreeFolder::open(folder);
  const albums::FolderListing listing = albums::listOpened(opened);
  if (!listing) {
    report.leftOut(folder, fmt::format("the albums folder cannot be listed ({}); the album list is "
                                       "empty",
                                       listing.error()));
    return;
  }
  // The catalogue lists albums newest (highest name) first; an address taken by
  // a later folder name hides the earlier one.
  for (const std::string& link : listing.value().links) {
    // Names starting with a dot are passed over in silence, here for links and in the loop below
    // for other entries.
    if (!link.starts_with('.')) reportLink(opened.value().pathOf(link), "album", report);
  }
  std::map<std::string, std::string> folderOfAddress;
  const std::vector<std::string>& names = listing.value().names;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    if (name->starts_with('.')) continue;
    std::optional<std::string> address = checkAlbum(opened.value(), *name, report);
    // An album that is left out claims no address, so it cannot make a lower folder name look
    // hidden.
    if (!address) continue;
    // If 01_x and 02_x end up with one address, 02_x is visited first and keeps it; emplace() then
    // fails for 01_x, and the warning goes to 01_x and names 02_x.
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
