#pragma once
// Internal to the server: the requests being served right now, so that a stop
// can let them finish. Only the server's own sources include this header.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace web {

class InFlight {
 public:
  // Counts a request in; false when the server is stopping and it must be refused.
  bool enter() {
    count_.fetch_add(1);
    return !stopping_.load();
  }
  void leave() {
    if (count_.fetch_sub(1) == 1 && stopping_.load()) {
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
    return quiet_.wait_for(lock, grace, [this] { return count_.load() == 0; });
  }

  // Holds one request in for the life of the guard.
  class Guard {
   public:
    explicit Guard(InFlight& requests) : requests_(requests), admitted_(requests.enter()) {}
    ~Guard() { requests_.leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    bool admitted() const { return admitted_; }

   private:
    InFlight& requests_;
    bool admitted_;
  };

 private:
  std::atomic<int> count_{0};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable quiet_;
};

}  // namespace web
