/*
 * Tells a site about a payment by posting its id to a webhook address and reports the outcome as a
 * line of text. callWebhook splits the address with parseHttpUrl, connects over plain TCP or
 * verified TLS, and lets post send the request and read the answer on either kind of stream.
 * Standard exceptions raised while connecting or exchanging data become a "failed: ..." text for
 * the caller.
 */
#include "standins/internal/webhook.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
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

// One deadline for the whole exchange: it is set once, before connecting, and also covers the TLS
// handshake, the request and the wait for the answer.
constexpr auto kWebhookTimeout = std::chrono::seconds(30);  // the site answers after mailing

struct HttpTarget {
  std::string host;
  std::string port;
  std::string path;
  bool tls = false;
};

std::optional<HttpTarget> parseHttpUrl(std::string_view url) {
  const bool tls = url.starts_with("https://");
  if (!tls && !url.starts_with("http://")) return std::nullopt;
  url.remove_prefix(tls ? 8 : 7);
  std::size_t slash = url.find('/');
  std::string_view authority = url.substr(0, slash);
  HttpTarget target{std::string(authority), tls ? "443" : "80",
                    slash == std::string_view::npos ? "/" : std::string(url.substr(slash)), tls};
  if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    target.host = authority.substr(0, colon);
    target.port = authority.substr(colon + 1);
  }
  if (target.host.empty()) return std::nullopt;
  return target;
}

// A template, so that the plain and the TLS stream share one exchange. The stream must be
// connected, and for TLS past its handshake, before the call.
template <class Stream>
asio::awaitable<std::string> post(Stream& stream, const HttpTarget& target, const std::string& paymentId) {
  http::request<http::string_body> request(http::verb::post, target.path, 11);
  request.set(http::field::host, target.host + ":" + target.port);
  request.set(http::field::content_type, "application/x-www-form-urlencoded");
  request.set(http::field::user_agent, "Mirel demo payments");
  request.body() = "id=" + paymentId;
  // Sets Content-Length from the body, so it has to come after the body is filled in.
  request.prepare_payload();
  co_await http::async_write(stream, request, use_awaitable);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  co_await http::async_read(stream, buffer, response, use_awaitable);
  // Whatever the status, a complete response counts as an answer: a 500 gives "answered 500", not
  // a failure.
  co_return "answered " + std::to_string(response.result_int());
}

}  // namespace

// The arguments are references held by a coroutine, so the caller must keep the strings alive
// until the result has been awaited.
asio::awaitable<std::string> callWebhook(const std::string& url, const std::string& paymentId,
                                         const std::string& caFile) {
  std::optional<HttpTarget> target = parseHttpUrl(url);
  if (!target) co_return "not called: the demo calls http:// and https:// addresses only";
  std::string outcome;
  try {
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    auto endpoints = co_await resolver.async_resolve(target->host, target->port, use_awaitable);
    if (!target->tls) {
      beast::tcp_stream stream(executor);
      stream.expires_after(kWebhookTimeout);
      co_await stream.async_connect(endpoints, use_awaitable);
      outcome = co_await post(stream, *target, paymentId);
    } else {
      asio::ssl::context tls(asio::ssl::context::tls_client);
      // The context starts without trusted authorities, so only certificates that lead to this
      // file's CA are accepted.
      tls.load_verify_file(caFile);
      tls.set_verify_mode(asio::ssl::verify_peer);
      beast::ssl_stream<beast::tcp_stream> stream(executor, tls);
      // The chain check alone would accept any certificate from that CA; this also requires the
      // certificate to be for the host in the address.
      stream.set_verify_callback(asio::ssl::host_name_verification(target->host));
      beast::get_lowest_layer(stream).expires_after(kWebhookTimeout);
      co_await beast::get_lowest_layer(stream).async_connect(endpoints, use_awaitable);
      co_await stream.async_handshake(asio::ssl::stream_base::client, use_awaitable);
      outcome = co_await post(stream, *target, paymentId);
    }
  } catch (const std::exception& e) {
    // Covers name lookup, a CA file that cannot be loaded, refused connections, failed handshakes
    // and the timeout.
    outcome = std::string("failed: ") + e.what();
  }
  co_return outcome;
}

}  // namespace standins
