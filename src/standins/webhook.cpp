#include "standins/internal/webhook.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>
#include <string_view>

namespace standins {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::use_awaitable;

constexpr auto kWebhookTimeout = std::chrono::seconds(30);  // the site answers after mailing

struct HttpTarget {
  std::string host;
  std::string port;
  std::string path;
};

std::optional<HttpTarget> parseHttpUrl(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  url.remove_prefix(kScheme.size());
  std::size_t slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  HttpTarget target{std::string(authority), "80", slash == std::string_view::npos ? "/" : std::string(url.substr(slash))};
  if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    target.host = authority.substr(0, colon);
    target.port = authority.substr(colon + 1);
  }
  if (target.host.empty()) return std::nullopt;
  return target;
}

}  // namespace

// Both arguments are references used across suspensions, so the caller must keep the strings alive
// until the result is there.
asio::awaitable<std::string> callWebhook(const std::string& url, const std::string& paymentId) {
  std::optional<HttpTarget> target = parseHttpUrl(url);
  if (!target) co_return "not called: the demo calls http:// addresses only";
  std::string outcome;
  try {
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    beast::tcp_stream stream(executor);
    // Set once, so connect, write and read share this one deadline; the resolver is a separate
    // object that it does not cancel.
    stream.expires_after(kWebhookTimeout);
    auto endpoints = co_await resolver.async_resolve(target->host, target->port, use_awaitable);
    co_await stream.async_connect(endpoints, use_awaitable);
    http::request<http::string_body> request(http::verb::post, target->path, 11);
    request.set(http::field::host, target->host + ":" + target->port);
    request.set(http::field::content_type, "application/x-www-form-urlencoded");
    request.set(http::field::user_agent, "Mirel demo payments");
    request.body() = "id=" + paymentId;
    // Derives Content-Length from the body, so it has to come after the body is set.
    request.prepare_payload();
    co_await http::async_write(stream, request, use_awaitable);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    co_await http::async_read(stream, buffer, response, use_awaitable);
    // Each status counts as an answer, a 404 or 500 too.
    outcome = "answered " + std::to_string(response.result_int());
  } catch (const std::exception& e) {
    outcome = std::string("failed: ") + e.what();
  }
  co_return outcome;
}

}  // namespace standins
