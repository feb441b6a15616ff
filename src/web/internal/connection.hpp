#pragma once
// Internal to the server: the coroutine that serves one connection. Only the
// server's own sources include this header.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <cstddef>

namespace web {

class HeadMemory;
class InFlight;
class Router;
class WorkerPool;
struct ConnectionLimits;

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
