#pragma once
// The plain HTTP port of the stand-ins, which a person's browser visits: the
// provider's checkout page, the caught mail and the outage switch, in one style
// and in Dutch. Serves the requests of one accepted connection through a handler
// until it closes; that coroutine ends with an exception when the peer goes away
// or sends a malformed request, so the caller spawns it detached. The pages
// themselves throw nothing.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <functional>
#include <string>
#include <string_view>

#include "standins/world.hpp"

namespace standins {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;
using Handler = std::function<boost::asio::awaitable<Response>(const Request&)>;

boost::asio::awaitable<void> serveHttp(boost::asio::ip::tcp::socket socket, Handler handler);

// Routes a request of the port: "/checkout/<id>" to the checkout page, "/mail..."
// to the caught mail, "/storing" to the outage switch, "/" to "/mail", the rest 404.
boost::asio::awaitable<Response> handleCheckoutPort(World& world, const Request& request);

// The provider's checkout page for one payment. GET shows it; POST with
// "uitkomst" = "paid", "canceled", "failed" or "expired" sets the payment's
// status (what the buyer or the provider would bring about), calls the
// webhook the payment names and sends the browser to its return address.
// Unknown payments get 404, other choices 400.
boost::asio::awaitable<Response> handleCheckout(World& world, const Request& request, const std::string& id);

// The pages of caught mail: the list (`rest` empty), one mail ("<n>"), its
// source ("<n>/bron") and its HTML body ("<n>/inhoud", sandboxed by a
// Content-Security-Policy). Mails are numbered from 1, oldest first; an
// unknown number gets 404. A POST to "weigeren" switches the catcher between
// taking and refusing mail.
boost::asio::awaitable<Response> handleMail(World& world, const Request& request, std::string_view rest);

// An answer with the given type and body that no cache keeps.
Response answer(const Request& request, http::status status, std::string_view contentType, std::string body);

// 303 to `location`.
Response seeOther(const Request& request, const std::string& location);

// A whole HTML document in the port's style; `title` is escaped, `content` is
// HTML and goes in as it is.
std::string page(std::string_view title, std::string_view content);

}  // namespace standins
