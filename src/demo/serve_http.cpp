/*
 * Wraps an accepted socket in a Beast stream and runs the shared request loop on it.
 */
#include <boost/beast/core/tcp_stream.hpp>

#include "demo/http_plumbing.hpp"
#include "demo/serve_requests.hpp"

namespace demo {

boost::asio::awaitable<void> serveHttp(boost::asio::ip::tcp::socket socket, Handler handler) {
  boost::beast::tcp_stream stream(std::move(socket));
  co_await serveRequests(stream, handler);
}

}  // namespace demo
