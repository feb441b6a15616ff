#pragma once
// Internal to the server: the time limits of one connection. A request head must
// be whole within the head limit of its first byte; a connection may wait for a
// client (its next request, more of a body, or reading an answer) no longer than
// the idle limit. While a handler runs, no limit applies. A client that lets a
// limit pass has its connection closed: it would otherwise hold a task and a
// descriptor for ever. Only the server's own sources include this header.
//
// The watch is a coroutine beside the connection's, on the same loop. Its timer
// is armed no further ahead than the shorter limit, so that a phase change is a
// plain write and never re-arms the timer: the hot path pays nothing for it.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <memory>

namespace web {

struct ConnectionLimits;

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

}  // namespace web
