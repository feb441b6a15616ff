#pragma once
// The request loop of one stand-in connection, for serve_http.cpp and
// serve_https.cpp only: each instantiates it in its own file, so that the two
// heavy stream types compile side by side.
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "demo/http_plumbing.hpp"

namespace demo {

inline constexpr std::size_t kMaxRequestBody = 1 << 20;  // payment requests and forms are small

// Serves requests of one connection one after the other until it closes.
template <class Stream>
boost::asio::awaitable<void> serveRequests(Stream& stream, const Handler& handler) {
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

}  // namespace demo
