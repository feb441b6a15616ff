/*
 * Plays the provider's side of one payment: it shows a page with the possible outcomes, records
 * the one chosen, reports it to the webhook and sends the browser back. handleCheckout keeps that
 * order, and callWebhook does the reporting by splitting the address, opening a plain or TLS
 * connection and letting post make the single exchange. The browser waits until the webhook call
 * has ended. A failed call becomes text for the log and does not stop the redirect.
 */
#include "standins/internal/checkout_port.hpp"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <optional>
#include <string_view>
#include <tuple>

#include "base/output.hpp"
#include "web/url.hpp"

namespace standins {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using asio::use_awaitable;

// One deadline for the whole exchange, counted from just before connecting: connect, TLS
// handshake, request and response share the 30 seconds. Resolving the host name comes before it.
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
  // Without a slash the position is npos, and substr then takes all that is left as the authority.
  std::string_view authority = url.substr(0, slash);
  HttpTarget target{std::string(authority), tls ? "443" : "80",
                    slash == std::string_view::npos ? "/" : std::string(url.substr(slash)), tls};
  // Only an explicit port replaces the scheme's default set above.
  if (std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    target.host = authority.substr(0, colon);
    target.port = authority.substr(colon + 1);
  }
  if (target.host.empty()) return std::nullopt;
  return target;
}

// A template so that the plain and the TLS stream share one exchange. The stream must already be
// connected, and for TLS its handshake done, with the deadline set by the caller.
template <class Stream>
asio::awaitable<std::string> post(Stream& stream, const HttpTarget& target, const std::string& paymentId) {
  http::request<http::string_body> request(http::verb::post, target.path, 11);
  request.set(http::field::host, target.host + ":" + target.port);
  request.set(http::field::content_type, "application/x-www-form-urlencoded");
  request.set(http::field::user_agent, "Mirel demo payments");
  request.body() = "id=" + paymentId;
  // Has to follow the body, since it derives Content-Length from it.
  request.prepare_payload();
  co_await http::async_write(stream, request, use_awaitable);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  co_await http::async_read(stream, buffer, response, use_awaitable);
  // Any status counts as an answer, so a 500 is reported as "answered 500" and not as a failure.
  co_return "answered " + std::to_string(response.result_int());
}

// Posts "id=<payment id>" to the http:// or https:// address `url` on the
// calling coroutine's executor (over https trusting only the CA in `caFile`) and
// returns what came of it, for the log: "answered <status>", "failed: <reason>"
// or "not called: ..." for other addresses. Never throws for a failed call.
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
      tls.load_verify_file(caFile);
      tls.set_verify_mode(asio::ssl::verify_peer);
      beast::ssl_stream<beast::tcp_stream> stream(executor, tls);
      // verify_peer alone checks that the certificate chains to the loaded CA; this also requires
      // it to be issued for the host being called.
      stream.set_verify_callback(asio::ssl::host_name_verification(target->host));
      // The timer belongs to the TCP stream beneath the TLS layer, and set there it bounds the
      // handshake too.
      beast::get_lowest_layer(stream).expires_after(kWebhookTimeout);
      co_await beast::get_lowest_layer(stream).async_connect(endpoints, use_awaitable);
      co_await stream.async_handshake(asio::ssl::stream_base::client, use_awaitable);
      outcome = co_await post(stream, *target, paymentId);
    }
  } catch (const std::exception& e) {
    // With use_awaitable, errors arrive as exceptions, so a refused connection, a timeout, a
    // rejected certificate and an unreadable CA file all become log text here.
    outcome = std::string("failed: ") + e.what();
  }
  co_return outcome;
}

constexpr const char* kDemoNotice =
    "<p class=\"demo\">Demo-betaalomgeving op deze computer: er wordt geen geld afgeschreven.</p>";

// "32.50" as a Dutch shop writes it: "€ 32,50".
std::string dutchEuros(std::string value) {
  for (char& c : value) {
    if (c == '.') c = ',';
  }
  return "€ " + value;
}

// The chosen outcome from the posted form; empty when absent.
std::string chosenOutcome(std::string_view body) {
  // A form that does not decode names no outcome: the page asks again.
  web::FormValues values;
  std::ignore = web::parseUrlEncoded(body, values);
  const std::string* outcome = web::findValue(values, "uitkomst");
  return outcome ? *outcome : std::string();
}

// The buttons share the name "uitkomst", and a browser submits only the value of the one pressed.
// Those values must match the outcomes handleCheckout accepts. Every payment text is escaped here
// because page() inserts the content as it stands.
Response checkoutPage(const Request& request, const PaymentSummary& payment) {
  std::string content = std::string(kDemoNotice) + "<h1>iDEAL-betaling</h1>\n<p class=\"amount\">" +
                        web::htmlEscape(dutchEuros(payment.amountValue)) + "</p>\n<p class=\"muted\">" +
                        web::htmlEscape(payment.description) + "</p>\n<p>Betaling <code>" +
                        web::htmlEscape(payment.id) + "</code>, status <strong id=\"status\">" +
                        web::htmlEscape(payment.status) + "</strong></p>\n" +
                        "<form method=\"post\" action=\"/checkout/" + web::htmlEscape(payment.id) + "\">\n"
                        "<button class=\"pay\" name=\"uitkomst\" value=\"paid\">Betalen</button>\n"
                        "<button class=\"cancel\" name=\"uitkomst\" value=\"canceled\">Annuleren</button>\n"
                        "<button class=\"fail\" name=\"uitkomst\" value=\"failed\">Laten mislukken</button>\n"
                        "<button class=\"expire\" name=\"uitkomst\" value=\"expired\">Laten verlopen</button>\n"
                        "</form>";
  return answer(request, http::status::ok, "text/html; charset=utf-8", page("Betalen · demo", content));
}

}  // namespace

// Holds its arguments by reference across the webhook call, so the caller must keep the world,
// request and id alive until the coroutine finishes.
boost::asio::awaitable<Response> handleCheckout(World& world, const Request& request, const std::string& id) {
  std::optional<PaymentSummary> payment = world.payments.payment(id);
  if (!payment) {
    co_return answer(request, http::status::not_found, "text/html; charset=utf-8",
                     page("Onbekende betaling", "<h1>Deze betaling bestaat niet</h1>"));
  }
  // Every method other than POST only shows the page and changes nothing.
  if (request.method() != http::verb::post) co_return checkoutPage(request, *payment);
  std::string outcome = chosenOutcome(request.body());
  // A missing "uitkomst" arrives as an empty string and is refused here as well, before the status
  // is touched.
  if (outcome != "paid" && outcome != "canceled" && outcome != "failed" && outcome != "expired") {
    co_return answer(request, http::status::bad_request, "text/plain; charset=utf-8", "unknown choice\n");
  }
  // Must come before the webhook call: that call carries only the id, so a receiver that asks for
  // the status in response has to find the new one.
  world.payments.setStatus(id, outcome);
  if (!payment->webhookUrl.empty()) {
    std::string result = co_await callWebhook(payment->webhookUrl, id, world.caFile);
    base::logf("demo: payment {} is {}; webhook {}", id, outcome, result);
  }
  // Uses the summary fetched at the start; its status is by now the old one, but only its
  // addresses are still needed.
  co_return seeOther(request, payment->redirectUrl);
}

}  // namespace standins
