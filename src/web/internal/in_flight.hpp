#pragma once
// Internal to the server: the requests being served right now, so that a stop
// can let them finish. Only the server's own sources include this header.
//
// Each I/O loop counts in a slot of its own, on its own cache line, so that
// counting requests in and out is no write shared by every loop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace web {

class InFlight {
 public:
  explicit InFlight(std::size_t slots) : counts_(slots) {}

  std::size_t slots() const { return counts_.size(); }
  // Counts a request in on `slot` (< slots()); false when the server is
  // stopping and it must be refused.
  bool enter(std::size_t slot) {
    counts_[slot].value.fetch_add(1);
    return !stopping_.load();
  }
  void leave(std::size_t slot) {
    if (counts_[slot].value.fetch_sub(1) == 1 && stopping_.load()) {
      std::lock_guard lock(mutex_);
      quiet_.notify_all();
    }
  }
  bool stopping() const { return stopping_.load(); }
  // Refuses requests from now on.
  void refuseNew() {
    std::lock_guard lock(mutex_);
    stopping_.store(true);
  }
  // Waits up to `grace` for the requests counted in to leave. True when none is left.
  bool waitUntilQuiet(std::chrono::milliseconds grace) {
    std::unique_lock lock(mutex_);
    return quiet_.wait_for(lock, grace, [this] {
      for (const Count& count : counts_) {
        if (count.value.load() != 0) return false;
      }
      return true;
    });
  }

  // Holds one request in for the life of the guard.
  class Guard {
   public:
    Guard(InFlight& requests, std::size_t slot)
        : requests_(requests), slot_(slot), admitted_(requests.enter(slot)) {}
    ~Guard() { requests_.leave(slot_); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool admitted() const { return admitted_; }

   private:
    InFlight& requests_;
    std::size_t slot_;
    bool admitted_;
  };

 private:
  struct alignas(64) Count {
    std::atomic<int> value{0};
  };

  std::vector<Count> counts_;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable quiet_;
};

}  // namespace web
