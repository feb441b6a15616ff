/*
 * Serves requests one after another on a single connection, giving each to the handler and writing
 * its response, until a response is not keep-alive or a read or write throws.
 */
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include "standins/internal/http_plumbing.hpp"

namespace standins {
namespace {

constexpr std::size_t kMaxRequestBody = 1 << 20;  // the forms of the checkout port are small

}  // namespace

boost::asio::awaitable<void> serveHttp(boost::asio::ip::tcp::socket socket, Handler handler) {
  boost::beast::tcp_stream stream(std::move(socket));
  // Kept across requests, because a read may already have taken in bytes of the next one.
  boost::beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxRequestBody);
    co_await http::async_read(stream, buffer, parser, boost::asio::use_awaitable);
    Request request = parser.release();
    Response response = co_await handler(request);
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    co_await http::async_write(stream, response, boost::asio::use_awaitable);
    if (!response.keep_alive()) co_return;
  }
}

}  // namespace standins
