#pragma once
// One rendered page kept in memory together with the key of the data it was
// rendered from. A page's bytes depend only on the loaded templates and that
// data, so while the key stays the same the bytes can be served again.
//
// Safe for concurrent use: readers see the old entry or the new one whole, and
// an answer still being sent keeps the bytes it shares alive. One render of the
// page at a time: a large page rendered by every request that found it stale
// would take its memory once per request.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace app {

using PageBytes = std::shared_ptr<const std::string>;

template <class Key>
class CachedPage {
 public:
  // The bytes stored under a key for which `fits(key)` holds, or nullptr.
  template <class Fits>
  PageBytes findIf(Fits fits) const {
    std::shared_ptr<const Entry> entry = entry_.load(std::memory_order_acquire);
    if (!entry || !fits(entry->key)) return nullptr;
    const std::string* bytes = &entry->bytes;
    return PageBytes(std::move(entry), bytes);
  }
  // The bytes stored under a key equal to `key`, or nullptr.
  PageBytes find(const Key& key) const {
    return findIf([&key](const Key& stored) { return stored == key; });
  }

  // Replaces the entry; returns the stored bytes.
  PageBytes store(Key key, std::string bytes) {
    auto entry = std::make_shared<const Entry>(Entry{std::move(key), std::move(bytes)});
    const std::string* stored = &entry->bytes;
    entry_.store(entry, std::memory_order_release);
    return PageBytes(std::move(entry), stored);
  }

  bool empty() const { return entry_.load(std::memory_order_acquire) == nullptr; }

  // Held by the one request that renders the page.
  std::mutex& renderLock() { return rendering_; }

 private:
  struct Entry {
    Key key;
    std::string bytes;
  };
  std::atomic<std::shared_ptr<const Entry>> entry_;
  std::mutex rendering_;
};

}  // namespace app
