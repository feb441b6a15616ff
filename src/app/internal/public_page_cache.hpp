#pragma once
// The rendered public pages of release mode, each with the key of the data it
// shows: the album list and each song page per year, the not-found page once,
// the home page and the calendar feed per reading of the tour file, year and
// set of shows to come, the sitemap per reading of the tour file.
// At most one entry per route and song; no entry for any other address.
// Safe for concurrent use.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "albums/album.hpp"
#include "albums/catalogue.hpp"
#include "base/time_format.hpp"
#include "web/entity_tag.hpp"

namespace app {

using PageBytes = std::shared_ptr<const std::string>;

// Kept bytes and their tag; the tag lives as long as the bytes do.
struct KeptPage {
  PageBytes bytes;
  std::string_view tag;

  explicit operator bool() const { return bytes != nullptr; }
};

// One rendered page kept in memory together with the key of the data it was
// rendered from and its entity tag. A page's bytes depend only on the loaded
// templates and that data, so while the key stays the same the bytes can be
// served again, and the tag made when they were kept stands for them.
//
// Safe for concurrent use: readers see the old entry or the new one whole, and
// an answer still being sent keeps the bytes it shares alive. One render of the
// page at a time: a large page rendered by every request that found it stale
// would take its memory once per request.
template <class Key>
class CachedPage {
 public:
  // The page stored under a key for which `fits(key)` holds, or none.
  template <class Fits>
  KeptPage findIf(Fits fits) const {
    std::shared_ptr<const Entry> entry = entry_.load(std::memory_order_acquire);
    if (!entry || !fits(entry->key)) return {};
    return kept(std::move(entry));
  }
  // The page stored under a key equal to `key`, or none.
  KeptPage find(const Key& key) const {
    return findIf([&key](const Key& stored) { return stored == key; });
  }

  // Replaces the entry; returns the stored page.
  KeptPage store(Key key, std::string bytes) {
    std::string tag = web::strongEntityTag(bytes);
    auto entry = std::make_shared<const Entry>(Entry{std::move(key), std::move(bytes), std::move(tag)});
    entry_.store(entry, std::memory_order_release);
    return kept(std::move(entry));
  }

  bool empty() const { return entry_.load(std::memory_order_acquire) == nullptr; }

  // Held by the one request that renders the page.
  std::mutex& renderLock() { return rendering_; }

 private:
  struct Entry {
    Key key;
    std::string bytes;
    std::string tag;
  };

  static KeptPage kept(std::shared_ptr<const Entry> entry) {
    const Entry& e = *entry;
    return {PageBytes(std::move(entry), &e.bytes), e.tag};
  }
  std::atomic<std::shared_ptr<const Entry>> entry_;
  std::mutex rendering_;
};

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
