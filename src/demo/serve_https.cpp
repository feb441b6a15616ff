/*
 * Wraps an accepted socket in TLS and runs the shared request loop over the encrypted stream.
 */
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl.hpp>

#include "demo/http_plumbing.hpp"
#include "demo/serve_requests.hpp"

namespace demo {

boost::asio::awaitable<void> serveHttps(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls,
                                        Handler handler) {
  boost::beast::ssl_stream<boost::beast::tcp_stream> stream(std::move(socket), tls);
  // Has to finish before any request is read; a failed handshake throws, so the loop never starts.
  co_await stream.async_handshake(boost::asio::ssl::stream_base::server, boost::asio::use_awaitable);
  co_await serveRequests(stream, handler);
}

}  // namespace demo
