/*
 * Runs the HTTP side of the demo's checkout port: a connection loop, the choice of handler by
 * path, and the helpers that build answers and pages. serveHttp reads a request, awaits the
 * handler and writes its response, repeating while the connection is kept alive.
 * handleCheckoutPort maps the path to the checkout, mail or outage pages. Handlers leave the
 * length and connection headers alone, because serveHttp sets them just before writing.
 */
#include "standins/internal/checkout_port.hpp"

#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <string>
#include <string_view>

#include "web/url.hpp"

namespace standins {
namespace {

// 1 << 20 is 1,048,576 bytes; a longer body makes the read fail, which ends the connection without
// an answer.
constexpr std::size_t kMaxRequestBody = 1 << 20;  // the forms of the checkout port are small

// One style for every page of the port.
constexpr const char* kPageStyle = R"(<style>
body { font: 17px/1.5 system-ui, sans-serif; background: #eef1f6; color: #1c2433; margin: 0; }
main { max-width: 640px; margin: 2.5rem auto; background: #fff; border-radius: 14px; padding: 1.6rem 2rem;
       box-shadow: 0 8px 30px rgba(20, 30, 60, .12); }
h1 { font-size: 1.5rem; margin: 0 0 .6rem; }
.demo { background: #fff4d6; border: 1px solid #e7c46a; border-radius: 8px; padding: .5rem .8rem; font-size: .92rem; }
.amount { font-size: 2.2rem; font-weight: 800; margin: .6rem 0 .2rem; }
.muted { color: #5b667a; }
form { display: flex; gap: .8rem; flex-wrap: wrap; margin-top: 1.4rem; }
button { font: inherit; font-weight: 700; padding: .7em 1.4em; border-radius: 10px; border: 0; cursor: pointer; }
.pay { background: #0a58ca; color: #fff; }
.cancel { background: #e4e8ef; color: #1c2433; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: .45rem .3rem; border-bottom: 1px solid #e4e8ef; vertical-align: top; }
iframe { width: 100%; min-height: 38rem; border: 1px solid #e4e8ef; border-radius: 8px; }
</style>)";

// The outage switch of the stand-in provider: GET shows whether the next
// payment will be refused and a button to make it so; POST sets it.
Response handleOutage(World& world, const Request& request) {
  // The switch is set before the state is read below, so the answer to the POST already shows the
  // outcome.
  if (request.method() == http::verb::post) world.payments.refuseNextPayment();
  std::string state = world.payments.refusesNextPayment()
                          ? "<p id=\"state\">De volgende betaling die de site aanvraagt, mislukt. Bestel nu op de site "
                            "om de foutpagina van de winkel te zien.</p>"
                          : "<p id=\"state\">De betaaldienst werkt gewoon.</p>";
  std::string content =
      "<h1>Storing nabootsen</h1>\n<p class=\"muted\">Zo zie je wat een koper ziet als de betaaldienst even "
      "onbereikbaar is.</p>\n" + state +
      "\n<form method=\"post\" action=\"/storing\">\n"
      "<button class=\"pay\">Volgende betaling laten mislukken</button>\n</form>";
  return answer(request, http::status::ok, "text/html; charset=utf-8", page("Storing · demo", content));
}

}  // namespace

// Takes the socket and handler by value, so that the coroutine owns them while suspended. A client
// that closes the connection makes the read throw, and that exception leaves the coroutine:
// whoever starts it must expect this as a normal end.
boost::asio::awaitable<void> serveHttp(boost::asio::ip::tcp::socket socket, Handler handler) {
  boost::beast::tcp_stream stream(std::move(socket));
  // Lives outside the loop because a read may already have taken in bytes of the next request.
  boost::beast::flat_buffer buffer;
  for (;;) {
    // A parser handles a single message, so each request gets a new one.
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxRequestBody);
    co_await http::async_read(stream, buffer, parser, boost::asio::use_awaitable);
    Request request = parser.release();
    Response response = co_await handler(request);
    response.keep_alive(request.keep_alive());
    // Sets the length even for an empty body such as a redirect's; without it the client could not
    // tell where the response ends on a kept connection.
    response.prepare_payload();
    co_await http::async_write(stream, response, boost::asio::use_awaitable);
    if (!response.keep_alive()) co_return;
  }
}

// Ignores the query when routing: "/checkout/abc?x=1" reaches handleCheckout with the id "abc".
// The path is a view into the request, which must therefore outlive the coroutine.
boost::asio::awaitable<Response> handleCheckoutPort(World& world, const Request& request) {
  std::string_view target = request.target();
  target = target.substr(0, target.find('?'));
  if (target.starts_with("/checkout/")) co_return co_await handleCheckout(world, request, std::string(target.substr(10)));
  // Both spellings of the bare path pass an empty rest; "/mail/7" goes to the next line and passes
  // "7", while "/mailbox" matches neither and gets 404.
  if (target == "/mail" || target == "/mail/") co_return co_await handleMail(world, request, {});
  if (target.starts_with("/mail/")) co_return co_await handleMail(world, request, target.substr(6));
  if (target == "/storing") co_return handleOutage(world, request);
  if (target == "/") co_return seeOther(request, "/mail");
  co_return answer(request, http::status::not_found, "text/plain; charset=utf-8", "not found\n");
}

// Repeats the request's HTTP version, and forbids caching so that a page showing a status is
// fetched anew.
Response answer(const Request& request, http::status status, std::string_view contentType, std::string body) {
  Response response(status, request.version());
  response.set(http::field::content_type, contentType);
  response.set(http::field::cache_control, "no-store");
  response.body() = std::move(body);
  return response;
}

// A 303 makes the browser fetch the location with GET, so reloading the page it lands on does not
// post the form again.
Response seeOther(const Request& request, const std::string& location) {
  Response response(http::status::see_other, request.version());
  response.set(http::field::location, location);
  return response;
}

// Escapes the title but inserts the content as markup, so callers must escape any outside text
// they put into it.
std::string page(std::string_view title, std::string_view content) {
  return "<!DOCTYPE html>\n<html lang=\"nl\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         web::htmlEscape(title) + "</title>\n" + kPageStyle + "\n</head>\n<body>\n<main>\n" +
         std::string(content) + "\n</main>\n</body>\n</html>\n";
}

}  // namespace standins
