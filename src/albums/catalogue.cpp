/*
 * Reads the albums folder into a list of parsed albums and keeps one such list for the whole
 * process. loadAlbumTree does the reading; getAlbums and readAlbumsNow both run it under
 * loadMutex, count the listing and log through logSkipOnce. getAlbums keeps the first list that is
 * not empty and from then on answers without the lock, while findSong searches whichever list it
 * is handed.
 */
#include "albums/catalogue.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "albums/file_access.hpp"
#include "albums/internal/parse.hpp"
#include "base/output.hpp"
#include "base/path.hpp"
#include "base/unicode.hpp"

namespace albums {
namespace {

constexpr std::string_view kAlbumsFolder = "./data/albums/";

std::mutex loadMutex;
// Set, with release order, only after `albums` is complete; readers that see it
// true read `albums` without the lock.
std::atomic<bool> loaded{false};
// Assigned once at most: getAlbums hands out references to it, so a later change would reach
// readers that hold no lock.
AlbumList albums;
std::atomic<std::size_t> listings{0};
const AlbumList kNoAlbums;
// The skip lines already logged, guarded by loadMutex. While no album loads the
// folder is listed on every request; each fault is still logged only once.
std::set<std::string> loggedSkips;

// The caller must hold loadMutex, as both users of loadAlbumTree here do.
void logSkipOnce(const std::string& line) {
  if (loggedSkips.insert(line).second) base::logLine(line);
}

}  // namespace

AlbumList loadAlbumTree(std::string_view rootDir, const SkipLog& skipped) {
  const std::string folder = base::joinPath(rootDir, kAlbumsFolder);
  const base::Result<TreeFolder, std::string> opened = TreeFolder::open(folder);
  const FolderListing listing = listOpened(opened);
  if (!listing) {
    skipped(fmt::format("no albums: the albums folder cannot be listed: {}", listing.error()));
    return {};
  }
  // Reached only after a successful listing; value() relies on listOpened failing for a folder
  // that did not open.
  const TreeFolder& albumsFolder = opened.value();
  for (const std::string& link : listing.value().links) {
    if (!link.starts_with('.')) skipped(linkSkippedText(albumsFolder.pathOf(link)));
  }
  AlbumList list;
  for (const std::string& name : listing.value().names) {
    if (name.starts_with('.')) continue;
    if (auto album = ParseAlbum(albumsFolder, name, skipped)) list.push_back(std::move(album));
  }
  // Folder names begin with the release year: newest first.
  std::reverse(list.begin(), list.end());
  return list;
}

const AlbumList& getAlbums(std::string_view rootDir) {
  if (loaded.load(std::memory_order_acquire)) return albums;
  std::lock_guard lock(loadMutex);
  // Another thread may have finished the load while this one waited for the lock. The mutex
  // already orders the two, so a relaxed read is enough.
  if (loaded.load(std::memory_order_relaxed)) return albums;
  listings.fetch_add(1, std::memory_order_relaxed);
  AlbumList list = loadAlbumTree(rootDir, logSkipOnce);
  // Returns the constant empty list, not `albums`, because a later load may write `albums` while
  // this caller still reads its reference.
  if (list.empty()) return kNoAlbums;
  albums = std::move(list);
  loaded.store(true, std::memory_order_release);
  return albums;
}

AlbumList readAlbumsNow(std::string_view rootDir) {
  std::lock_guard lock(loadMutex);
  listings.fetch_add(1, std::memory_order_relaxed);
  return loadAlbumTree(rootDir, logSkipOnce);
}

SongPlace findSong(const AlbumList& list, std::string_view albumValue, std::string_view songValue) {
  SongPlace place;
  const std::string album = base::toLowerUtf8(albumValue);
  for (; place.albumIndex < list.size(); ++place.albumIndex) {
    if (list[place.albumIndex]->Path == album) break;
  }
  // An index equal to the size means no match: three albums without a hit leave albumIndex at 3,
  // so test the pointers before using an index.
  if (place.albumIndex == list.size()) return place;
  // A borrowed pointer, valid only while something still owns the album; a list from readAlbumsNow
  // must outlive the place.
  place.album = list[place.albumIndex].get();
  const std::string song = base::toLowerUtf8(songValue);
  for (; place.songIndex < place.album->Songs.size(); ++place.songIndex) {
    if (place.album->Songs[place.songIndex].Path == song) {
      place.song = &place.album->Songs[place.songIndex];
      break;
    }
  }
  return place;
}

std::size_t catalogueListings() { return listings.load(std::memory_order_relaxed); }

}  // namespace albums
