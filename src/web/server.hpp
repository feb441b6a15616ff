#pragma once
// The HTTP/1.1 server on a listening UNIX stream socket.
//
// N I/O threads, each with an event loop of its own; new connections go to the
// loops in turn and stay there. Each connection is a coroutine that serves its
// requests one after the other (keep-alive and pipelining). A loop that has just
// served keeps polling for a few tens of microseconds before it sleeps, so that a
// busy connection's next request finds it awake. A connection is closed when
// its client lets a limit pass (ConnectionLimits): an idle connection costs its
// coroutine and socket, no thread, but not for ever. Chains marked
// Execution::Blocking run on a bounded worker pool while the connection waits.
// An exception escaping a handler abandons the request: the server logs
// "http: panic serving ..." and closes the connection without sending anything.
//
// start() and stop() are called from one thread; the server is otherwise
// self-contained.
#include <chrono>
#include <cstddef>
#include <memory>

#include "web/internal/worker_pool.hpp"

namespace web {

class Router;

// Request headers (request line included) larger than this get 431.
inline constexpr std::size_t kMaxHeaderBytes = 1u << 20;

// The default limits: the head limit is far above what any client on a working
// network needs; the idle limit is above the proxy's upstream keep-alive, so
// that the proxy closes first; the head memory lets 64 clients send a full 1 MiB
// head at once.
inline constexpr std::chrono::seconds kDefaultHeadTimeout{30};
inline constexpr std::chrono::seconds kDefaultIdleTimeout{300};
inline constexpr std::size_t kDefaultHeadMemory = 64u << 20;

// What a connection may take. A client that lets a time limit pass has its
// connection closed without an answer; a request head that finds the head
// memory spent gets 503 and the connection closes.
struct ConnectionLimits {
  // From a request's first byte to the end of its head.
  std::chrono::milliseconds headTimeout = kDefaultHeadTimeout;
  // Waiting for the client: its next request, more of a body, or reading an answer.
  std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout;
  // The read buffers of all connections together.
  std::size_t headMemory = kDefaultHeadMemory;
};

struct ServerOptions {
  // 0 means one per CPU the process may run on (its affinity mask); there
  // are always at least 2.
  unsigned ioThreads = 0;
  WorkerLimits workers;
  ThreadStarter startWorker = startThread;
  ConnectionLimits limits;
};

class Server {
 public:
  // `router` must outlive the server.
  explicit Server(const Router& router, unsigned ioThreads = 0);
  Server(const Router& router, ServerOptions options);
  // Stops the server.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves the bound, listening UNIX stream socket `listenFd`, which the server
  // owns from now on, and returns at once. Throws std::system_error when the
  // descriptor cannot be used. A failure of accept that is not temporary ends
  // the process with base::fatalLog.
  void start(int listenFd);
  // The first half of an orderly stop: closes the listening socket, answers
  // requests that arrive from now on with 503, closes connections once their
  // answer is out, and waits up to `grace` for the requests being served. True
  // when none is left; then stop() returns at once, else it waits for them.
  bool drain(std::chrono::milliseconds grace);
  // The bytes the connections' read buffers hold now, counted against the head
  // memory; for diagnostics and tests.
  std::size_t headMemoryHeld() const;
  // Closes the listening socket and every connection, and joins all threads.
  // Handlers still running on the worker pool are waited for. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
