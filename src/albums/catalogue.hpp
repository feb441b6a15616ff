#pragma once
// The process-wide album catalogue, read from <root>/data/albums on first use
// and kept unchanged for the life of the process.
//
// Thread-safety: all functions are safe for concurrent use. The first load runs
// once under a process-wide lock; afterwards the list and its albums are never
// changed and are read without a lock.
#include <cstddef>
#include <memory>
#include <string_view>

#include "albums/album.hpp"
#include "albums/internal/parse.hpp"

namespace albums {

// The albums under rootDir/data/albums, newest (highest folder name) first,
// read now. Entries whose name begins with "." are passed over silently; an
// entry that cannot be read as an album, and a lyric entry that cannot be read,
// are passed over with one line to `skipped`. A missing albums folder gives no
// albums and one line.
AlbumList loadAlbumTree(std::string_view rootDir, const SkipLog& skipped);

// The catalogue, loading it first from `rootDir` when it holds no album. An
// empty albums folder gives an empty list and does not count as loaded: the
// next call lists the folder again. Once loaded, `rootDir` is no longer read.
// The returned list lives until the process ends. What loadAlbumTree passes
// over is logged, each line once for the life of the process.
const AlbumList& getAlbums(std::string_view rootDir);

// The albums as the folder holds them now, for debug mode, where an added or
// edited album shows at once. Leaves the kept catalogue alone; logs like
// getAlbums, each line once for the life of the process.
AlbumList readAlbumsNow(std::string_view rootDir);

// A song of the catalogue by its place: album and song index.
struct SongPlace {
  const Album* album = nullptr;
  const Song* song = nullptr;
  std::size_t albumIndex = 0;
  std::size_t songIndex = 0;
};

// The first album whose Path equals `albumValue` lower-cased and in it the first
// song whose Path equals `songValue` lower-cased. Without such an album both
// pointers are null; with the album but no such song, only the song is.
SongPlace findSong(const AlbumList& list, std::string_view albumValue, std::string_view songValue);

// How many times the albums folder has been listed by getAlbums and
// readAlbumsNow; for diagnostics
// and for tests of the load-once rule.
std::size_t catalogueListings();

}  // namespace albums
