#pragma once
// One rendered page kept in memory together with the key of the data it was
// rendered from and its entity tag. A page's bytes depend only on the loaded
// templates and that data, so while the key stays the same the bytes can be
// served again, and the tag made when they were kept stands for them.
//
// Safe for concurrent use: readers see the old entry or the new one whole, and
// an answer still being sent keeps the bytes it shares alive. One render of the
// page at a time: a large page rendered by every request that found it stale
// would take its memory once per request.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "web/entity_tag.hpp"

namespace app {

using PageBytes = std::shared_ptr<const std::string>;

// Kept bytes and their tag; the tag lives as long as the bytes do.
struct KeptPage {
  PageBytes bytes;
  std::string_view tag;

  explicit operator bool() const { return bytes != nullptr; }
};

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

}  // namespace app
