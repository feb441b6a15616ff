#pragma once
// The HTTP/1.1 server on a listening UNIX stream socket.
//
// N I/O threads, each with an event loop of its own; new connections go to the
// loops in turn and stay there. Each connection is a coroutine that serves its
// requests one after the other (keep-alive and pipelining). A loop that has just
// served keeps polling for a few tens of microseconds before it sleeps, so that a
// busy connection's next request finds it awake. There are no time-outs:
// an idle connection costs its coroutine and socket, no thread. Chains marked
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
// Request bodies larger than this get 413: every body is held in memory, and the
// largest form the site reads (multipart values, 42 MiB) fits below it.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

struct ServerOptions {
  // 0 means one per CPU the process may run on (its affinity mask); there
  // are always at least 2.
  unsigned ioThreads = 0;
  WorkerLimits workers;
  ThreadStarter startWorker = startThread;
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
  // Closes the listening socket and every connection, and joins all threads.
  // Handlers still running on the worker pool are waited for. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
