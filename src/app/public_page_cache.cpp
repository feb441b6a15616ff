/*
 * Lays the songs of all albums end to end in one array of page slots, and counts the slots and
 * single pages that are filled.
 */
#include "app/internal/public_page_cache.hpp"

namespace app {

CachedPage<int>& SongPages::at(const albums::AlbumList& list, const albums::SongPlace& place) {
  // Albums of 3 and 5 songs start at slots 0 and 3, so song 2 of album 1 is slot 5.
  std::call_once(built_, [&] {
    for (const auto& album : list) {
      firstSlot_.push_back(slotCount_);
      slotCount_ += album->Songs.size();
    }
    slots_ = std::make_unique<CachedPage<int>[]>(slotCount_);
  });
  return slots_[firstSlot_[place.albumIndex] + place.songIndex];
}

std::size_t SongPages::storedCount() const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < slotCount_; ++i) count += slots_[i].empty() ? 0 : 1;
  return count;
}

std::size_t PublicPageCache::entryCount() const {
  return (albums.empty() ? 0 : 1) + (notFound.empty() ? 0 : 1) + (home.empty() ? 0 : 1) + (agenda.empty() ? 0 : 1) +
         (sitemap.empty() ? 0 : 1) + songs.storedCount();
}

}  // namespace app
