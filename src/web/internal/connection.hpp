#pragma once
// Internal to the server: the coroutine that serves one connection. Only the
// server's own sources include this header.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <cstddef>

namespace web {

class InFlight;
class Router;
class WorkerPool;

// Serves the requests of `socket` until it closes, fails or a request is
// abandoned. Each request is counted in `requests` while it is served; once the
// server stops, a new request gets 503 and an answer closes the connection.
boost::asio::awaitable<void> serveConnection(boost::asio::local::stream_protocol::socket socket,
                                             const Router& router, WorkerPool& workers, InFlight& requests,
                                             std::size_t loopSlot);

}  // namespace web
