// Raw request bytes through the server's parser, the framing checks, the router
// and the answer head. Properties: a refused framing is 400 or 501; an accepted
// request is framed one way only (a Transfer-Encoding means chunked, HTTP/1.1
// has one Host); the answer head is lines ending in CR LF with one blank line
// at its end; a trailing-slash redirect stays on this host.
#include <boost/asio/buffer.hpp>

#include <cstdint>
#include <string>

#include "base/ascii.hpp"
#include "property.hpp"
#include "web/answer_bytes.hpp"
#include "web/request_parser.hpp"
#include "web/request_target.hpp"
#include "web/router.hpp"
#include "web/server.hpp"

namespace {

// Serves as the body of most GET handlers below, so parameters taken from the request path end up
// in the answer text. Keys the matched pattern does not declare are asked for as well, as on "/".
void named(web::Context& c, std::string_view name) {
  std::string text(name);
  for (const char* key : {"album", "song", "orderid"}) text += c.param(key);
  c.write(text);
}

// Built by the static's initializer on the first call and then shared by every later input. The
// handlers capture nothing, so they carry no state from one input to the next. The router is never
// deleted.
const web::Router& siteRouter() {
  static const web::Router* router = [] {
    auto* r = new web::Router(web::Mode::Release);
    r->use([](web::Context& c) { c.next(); });
    r->get("/", "index", [](web::Context& c) { named(c, "index"); });
    r->get("/albums", "albums", [](web::Context& c) { named(c, "albums"); });
    r->get("/albums/:album/:song", "song", [](web::Context& c) { named(c, "song"); });
    r->get("/sola-mira", "solaMira", [](web::Context& c) { named(c, "solaMira"); });
    r->get("/preorder", "index", [](web::Context& c) { named(c, "preorder"); });
    // A 302 to another host is legitimate here, which is why checkHead leaves that status out of
    // its host check.
    r->post("/preorder", "create", [](web::Context& c) { c.redirect(302, "https://pay.example/x"); });
    r->post("/preorder/bestellen", "info", [](web::Context& c) { named(c, "info"); });
    r->post("/preorder/webhook", "webhook", [](web::Context& c) { c.sendStatus(200); });
    r->get("/preorder/bedankt", "thanks", [](web::Context& c) { named(c, "thanks"); });
    // Puts path text into the Location header, so the CR LF check in checkHead also covers bytes
    // that came from the request.
    r->post("/preorder/retry/:orderid", "retry",
            [](web::Context& c) { c.redirect(302, "/preorder/pending/" + std::string(c.param("orderid"))); });
    r->get("/preorder/pending/:orderid", "pending", [](web::Context& c) { c.error(500); });
    r->setNoRoute([](web::Context& c) { named(c, "404"); });
    return r;
  }();
  return *router;
}

// Feeds the bytes to the parser as the server's read loop would.
bool parse(web::RequestParser& parser, std::string_view bytes, boost::beast::error_code& ec) {
  parser.header_limit(static_cast<std::uint32_t>(web::kMaxHeaderBytes));
  parser.body_limit(web::kMaxBodyBytes);
  // Without eager, Beast's parser stops at the end of the header and leaves the body for a later
  // call.
  parser.eager(true);
  while (!bytes.empty() && !parser.is_done()) {
    std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) return false;
    // With no progress and no error the same bytes would be offered again without end.
    if (used == 0) break;
    bytes.remove_prefix(used);
  }
  // Bytes after the first complete request are left unread, since the loop stops at is_done.
  return !ec && parser.is_done();
}

void checkHead(const std::string& head, const web::Response& response) {
  fuzz::require(fuzz::onlyCrLfPairs(head), "answer head holds a bare CR or LF", head);
  // ends_with is tested first, so size() - 4 cannot wrap below zero. The find then demands that
  // the first blank line is the last: in a 10-byte "A\r\n\r\nB\r\n\r\n" it finds 1 rather than 6
  // and fails.
  fuzz::require(head.ends_with("\r\n\r\n") && head.find("\r\n\r\n") == head.size() - 4,
                "answer head ends at its one blank line", head);
  for (const auto& [name, value] : response.headers) {
    // The handlers above redirect with 302 only, so a Location under another status was not chosen
    // by them.
    if (!base::equalsIgnoringAsciiCase(name, "Location") || response.status == 302) continue;
    // Browsers read both "//host" and "/\host" as an address on another host, so one leading slash
    // is not enough.
    fuzz::require(value.starts_with("/") && !value.starts_with("//") && !value.starts_with("/\\"),
                  "trailing-slash redirect leaves the host", value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  web::RequestParser parser;
  boost::beast::error_code ec;
  const bool complete = parse(parser, bytes, ec);
  // Tested before the early return for incomplete input, because a refused request must itself be
  // incomplete and would otherwise go unchecked.
  if (parser.framingStatus != 0) {
    fuzz::require(parser.framingStatus == web::kBadFramingStatus ||
                      parser.framingStatus == web::kUnimplementedCodingStatus,
                  "framing refusal is 400 or 501");
    fuzz::require(!complete, "a refused request is not served");
  }
  if (!complete) return 0;
  if (parser.framing.transferEncodingFields > 0) fuzz::require(parser.chunked(), "a coded body is chunked");
  if (parser.version == 11) fuzz::require(parser.framing.hostFields == 1, "HTTP/1.1 has one Host");
  base::Result<web::RequestTarget, std::string> target = web::splitTarget(parser.target);
  if (!target) return 0;
  // Only the request is moved out; the parser is still needed below for keep_alive and version.
  web::Request request = std::move(parser.request);
  request.path = std::move(target.value().path);
  request.rawQuery = std::move(target.value().rawQuery);
  const web::Router& router = siteRouter();
  web::Context context(std::move(request), router.answerSettings());
  router.serve(context);
  const std::string head = web::answerHead(context.response(), parser.keep_alive(), parser.version == 10);
  checkHead(head, context.response());
  return 0;
}
