#pragma once
// Internal to the server: the coroutine that serves one connection. Only the
// server's own sources include this header.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

namespace web {

class Router;
class WorkerPool;

// Serves the requests of `socket` until it closes, fails or a request is abandoned.
boost::asio::awaitable<void> serveConnection(boost::asio::local::stream_protocol::socket socket,
                                             const Router& router, WorkerPool& workers);

}  // namespace web
