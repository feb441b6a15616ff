#pragma once
// The rendered public pages of release mode, each with the key of the data it
// shows: the album list and each song page per year, the not-found page once,
// the home page and the calendar feed per reading of the tour file, year and
// set of shows to come, the sitemap per reading of the tour file.
// At most one entry per route and song; no entry for any other address.
// Safe for concurrent use.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "albums/album.hpp"
#include "albums/catalogue.hpp"
#include "app/internal/cached_page.hpp"
#include "base/time_format.hpp"

namespace app {

// What the home page was rendered from. It fits a request at `now` while the
// tour file's reading and the year are the same and no show has ended since;
// a clock set back before the rendering could bring ended shows back.
struct HomeKey {
  std::uint64_t tourVersion = 0;
  int year = 0;
  base::TimePoint renderedAt;
  base::TimePoint unchangedUntil;  // the end of the first show on the page to end

  bool fits(std::uint64_t nowTourVersion, int nowYear, base::TimePoint now) const {
    return tourVersion == nowTourVersion && year == nowYear && now >= renderedAt && now <= unchangedUntil;
  }
};

class SongPages {
 public:
  // The page of the song at `place` in the loaded catalogue `list`, which never
  // changes once loaded.
  CachedPage<int>& at(const albums::AlbumList& list, const albums::SongPlace& place);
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
  CachedPage<HomeKey> agenda;
  CachedPage<std::uint64_t> sitemap;  // key: the tour file's reading
  SongPages songs;

  // How many pages are held. Not to be called while pages are served.
  std::size_t entryCount() const;
};

}  // namespace app
