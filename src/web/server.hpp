#pragma once
// The HTTP/1.1 server on a listening UNIX stream socket.
//
// N I/O threads, each with an event loop of its own; new connections go to the
// loops in turn and stay there. Each connection is a coroutine that serves its
// requests one after the other (keep-alive and pipelining). There are no time-outs:
// an idle connection costs its coroutine and socket, no thread. Chains marked
// Execution::Blocking run on a growing worker pool while the connection waits.
// An exception escaping a handler abandons the request: the server logs
// "http: panic serving ..." and closes the connection without sending anything.
//
// start() and stop() are called from one thread; the server is otherwise
// self-contained.
#include <cstddef>
#include <memory>

namespace web {

class Router;

// Request headers (request line included) larger than this get 431.
inline constexpr std::size_t kMaxHeaderBytes = 1u << 20;
// Request bodies larger than this get 413: every body is held in memory, and the
// largest form the site reads (multipart values, 42 MiB) fits below it.
inline constexpr std::size_t kMaxBodyBytes = 64u << 20;

class Server {
 public:
  // `router` must outlive the server. `ioThreads` 0 means one per CPU the
  // process may run on (its affinity mask); there are always at least 2.
  explicit Server(const Router& router, unsigned ioThreads = 0);
  // Stops the server.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Serves the bound, listening UNIX stream socket `listenFd`, which the server
  // owns from now on, and returns at once. Throws std::system_error when the
  // descriptor cannot be used. A failure of accept that is not temporary ends
  // the process with base::fatalLog.
  void start(int listenFd);
  // Closes the listening socket and every connection, and joins all threads.
  // Handlers still running on the worker pool are waited for. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace web
