#pragma once
// The rendered public pages of release mode, each with the key of the data it
// shows: the album list and each song page per year, the not-found page once,
// the home page per tour file version, year and set of shows still to come.
// At most one entry per route and song; no entry for any other address.
// Safe for concurrent use.
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "albums/album.hpp"
#include "app/cached_page.hpp"
#include "app/file_identity.hpp"
#include "base/time_format.hpp"
#include "events/my_time.hpp"

namespace app {

// What the home page was rendered from. It fits a request at `now` while the
// file and the year are the same and no show has ended or come back since.
struct HomeKey {
  FileIdentity tourFile;
  int year = 0;
  base::TimePoint renderedAt;
  std::optional<events::MyTime> firstToEnd;  // the earliest show on the page

  bool fits(const FileIdentity& file, int nowYear, base::TimePoint now) const;
};

// A song of the catalogue by its place: album and song index.
struct SongPlace {
  const albums::Album* album = nullptr;
  const albums::Song* song = nullptr;
  std::size_t albumIndex = 0;
  std::size_t songIndex = 0;
};

class SongPages {
 public:
  // The page of the song at `place` in the loaded catalogue `list`, which never
  // changes once loaded.
  CachedPage<int>& at(const albums::AlbumList& list, const SongPlace& place);
  // The number of song pages held. Not to be called while pages are served.
  std::size_t storedCount() const;

 private:
  std::once_flag built_;
  std::vector<std::size_t> firstSlot_;  // per album
  std::unique_ptr<CachedPage<int>[]> slots_;
  std::size_t slotCount_ = 0;
};

struct PublicPageCache {
  CachedPage<int> albums;  // key: year
  CachedPage<bool> notFound;
  CachedPage<HomeKey> home;
  SongPages songs;

  // How many pages are held. Not to be called while pages are served.
  std::size_t entryCount() const;
};

}  // namespace app
