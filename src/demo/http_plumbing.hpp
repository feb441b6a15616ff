#pragma once
// HTTP plumbing shared by the stand-ins: answers, and serving the requests of
// one accepted connection (plain or TLS) through a handler until it closes.
// A connection's coroutine ends with an exception when the peer goes away or
// sends a malformed request; the caller spawns it detached.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>
#include <string>
#include <string_view>

namespace demo {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Handler = std::function<boost::asio::awaitable<Response>(const Request&)>;

// An answer with the given type and body that no cache keeps.
Response answer(const Request& request, http::status status, std::string_view contentType, std::string body);

// 303 to `location`.
Response seeOther(const Request& request, const std::string& location);

boost::asio::awaitable<void> serveHttp(boost::asio::ip::tcp::socket socket, Handler handler);

// Shakes hands as the server with `tls`, which must outlive the connection.
boost::asio::awaitable<void> serveHttps(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls,
                                        Handler handler);

}  // namespace demo
