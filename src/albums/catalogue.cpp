#include "albums/catalogue.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "albums/file_access.hpp"
#include "albums/parse.hpp"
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
AlbumList albums;
std::atomic<std::size_t> listings{0};
const AlbumList kNoAlbums;

AlbumList loadCatalogue(std::string_view rootDir) {
  const std::string folder = base::joinPath(rootDir, kAlbumsFolder);
  listings.fetch_add(1, std::memory_order_relaxed);
  const FolderListing listing = listFolder(folder);
  if (!listing.error.empty()) base::fatalLog(listing.error);
  AlbumList list;
  for (const std::string& name : listing.names) {
    if (!name.starts_with('.')) list.push_back(ParseAlbum(folder, name));
  }
  // Folder names begin with the release year: newest first.
  std::reverse(list.begin(), list.end());
  return list;
}

}  // namespace

const AlbumList& getAlbums(std::string_view rootDir) {
  if (loaded.load(std::memory_order_acquire)) return albums;
  std::lock_guard lock(loadMutex);
  if (loaded.load(std::memory_order_relaxed)) return albums;
  AlbumList list = loadCatalogue(rootDir);
  if (list.empty()) return kNoAlbums;
  albums = std::move(list);
  loaded.store(true, std::memory_order_release);
  return albums;
}

std::shared_ptr<const Album> getAlbum(const AlbumList& list, std::string_view value) {
  const std::string wanted = base::toLowerUtf8(value);
  for (const auto& album : list) {
    if (album->Path == wanted) return album;
  }
  return nullptr;
}

std::optional<Song> getSong(const Album& album, std::string_view value) {
  const std::string wanted = base::toLowerUtf8(value);
  for (const Song& song : album.Songs) {
    if (song.Path == wanted) return song;
  }
  return std::nullopt;
}

std::size_t catalogueListings() { return listings.load(std::memory_order_relaxed); }

}  // namespace albums
