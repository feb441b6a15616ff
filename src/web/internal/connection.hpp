#pragma once
// Internal to the server: the coroutine that serves one connection and the parts
// it is built from, the ones every connection shares (the requests in flight, the
// memory held for request heads) and the ones each has (its time limits, its
// answers waiting to go out). Only the server's own sources include this header.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "web/context.hpp"

namespace web {

class Router;
class WorkerPool;
struct ConnectionLimits;

// The requests being served right now, so that a stop can let them finish.
//
// Each I/O loop counts in a slot of its own, on its own cache line, so that
// counting requests in and out is no write shared by every loop.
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

// The memory all connections together may hold in read buffers, where a request
// head waits until it is whole. A client that sends a large head slowly holds its
// buffer; without a bound in total, a few hundred such clients take the
// machine's memory.
class HeadMemory {
 public:
  explicit HeadMemory(std::size_t limit) : limit_(limit) {}
  HeadMemory(const HeadMemory&) = delete;
  HeadMemory& operator=(const HeadMemory&) = delete;

  std::size_t held() const { return held_.load(std::memory_order_relaxed); }

  // One connection's share: what its read buffer holds now. Given back when the
  // account ends.
  class Account {
   public:
    explicit Account(HeadMemory& pool) : pool_(pool) {}
    ~Account() { chargeTo(0); }
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;

    // Makes this connection's share `bytes`; false, with the share unchanged,
    // when a larger share would take the total over the limit.
    bool chargeTo(std::size_t bytes);

   private:
    HeadMemory& pool_;
    std::size_t charged_ = 0;
  };

 private:
  const std::size_t limit_;
  std::atomic<std::size_t> held_{0};
};

// The time limits of one connection. A request head must be whole within the
// head limit of its first byte; a connection may wait for a client (its next
// request, more of a body, or reading an answer) no longer than the idle limit. While a handler runs, no limit applies. A client that lets a
// limit pass has its connection closed: it would otherwise hold a task and a
// descriptor for ever.
//
// The watch is a coroutine beside the connection's, on the same loop. Its timer
// is armed no further ahead than the shorter limit, so that a phase change is a
// plain write and never re-arms the timer: the hot path pays nothing for it.
class ConnectionWatch {
 public:
  using Socket = boost::asio::local::stream_protocol::socket;
  using Clock = std::chrono::steady_clock;

  // Starts watching `socket` on its loop. `limits` must outlive the watch.
  ConnectionWatch(Socket& socket, const ConnectionLimits& limits);
  // Stops watching: the socket is not touched any more.
  ~ConnectionWatch();
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // Waiting for the client from now on, under the idle limit.
  void waiting() { set(Phase::Waiting); }
  // The first byte of a request head has arrived: the head limit runs from now.
  void headStarted() { set(Phase::Head); }
  // A handler runs: no limit.
  void serving() { set(Phase::Serving); }
  // True once a limit passed and the socket was closed for it.
  bool expired() const;

  enum class Phase { Waiting, Head, Serving };
  struct State;

 private:
  void set(Phase phase);

  std::shared_ptr<State> state_;
};

// The answers of one connection waiting to go out. Answers to pipelined requests
// that arrived together leave in one write; each answer's head is built into
// storage the connection keeps, and its body is sent from where it lies (the
// response, or a page kept in memory).
class AnswerQueue {
 public:
  using Socket = boost::asio::local::stream_protocol::socket;

  // Queues the answer `response`; its body only when `withBody` (not for HEAD).
  void add(Response response, bool keepAlive, bool http10, bool withBody);
  // Queues bytes the server sends on its own (interim and error answers).
  void addBytes(std::string_view bytes);

  bool empty() const { return count_ == 0; }
  // True once so much waits that it should go out before the next request is read.
  bool full() const;

  // Sends everything queued in one write and empties the queue.
  boost::asio::awaitable<boost::system::error_code> flush(Socket& socket);

 private:
  struct Entry {
    std::string head;
    Response response;
    bool withBody = false;
  };

  Entry& nextEntry();

  std::vector<Entry> entries_;  // the first count_ are queued; the rest keep their storage
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
  std::vector<boost::asio::const_buffer> buffers_;
};

// What every connection of a server shares; all of it outlives the connections.
struct ConnectionShared {
  const Router& router;
  WorkerPool& workers;
  InFlight& requests;
  HeadMemory& heads;
  const ConnectionLimits& limits;
};

// Serves the requests of `socket` until it closes, fails, lets a limit pass or a
// request is abandoned. Each request is counted in `requests` while it is
// served; once the server stops, a new request gets 503 and an answer closes
// the connection.
boost::asio::awaitable<void> serveConnection(boost::asio::local::stream_protocol::socket socket,
                                             ConnectionShared shared, std::size_t loopSlot);

}  // namespace web
