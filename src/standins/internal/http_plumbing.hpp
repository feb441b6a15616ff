#pragma once
// HTTP plumbing of the demo's checkout port: answers, and serving the requests
// of one accepted connection through a handler until it closes.
// A connection's coroutine ends with an exception when the peer goes away or
// sends a malformed request; the caller spawns it detached.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>
#include <string>
#include <string_view>

namespace standins {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Handler = std::function<boost::asio::awaitable<Response>(const Request&)>;

// An answer with the given type and body that no cache keeps.
Response answer(const Request& request, http::status status, std::string_view contentType, std::string body);

// 303 to `location`.
Response seeOther(const Request& request, const std::string& location);

boost::asio::awaitable<void> serveHttp(boost::asio::ip::tcp::socket socket, Handler handler);

}  // namespace standins
