// The demo: the site on a scratch copy of the example root, with local stand-ins
// for the outside world, so that a person can walk the purchase road in a browser.
//
//   mirel-demo ROOT PUBLIC_URL [READY_FILE]
//
// ROOT is a scratch copy of the example root: its settings file is rewritten and
// the CD (product 2) is added to its database. PUBLIC_URL is the http:// address
// under which the browser reaches the site (the reverse proxy); the webhook and
// return addresses point there. READY_FILE, when given, receives the stand-ins'
// addresses as JSON once the site serves.
//
// The stand-ins listen on 127.0.0.1, on ports the system picks:
//   - the payments API over HTTPS, with a certificate authority made at start;
//   - its checkout page over HTTP: "Betalen" marks the payment paid, "Annuleren"
//     cancels it; either calls the webhook the payment names and then sends the
//     browser to the payment's return address, as the provider does;
//   - a mail catcher: SMTP in (no TLS, no login), and a page on the checkout
//     port that shows every caught mail.
// Stops in order on SIGINT or SIGTERM: the socket file is removed, the database
// closed, the stand-ins stopped and the certificates deleted.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/site.hpp"
#include "base/output.hpp"
#include "base/path.hpp"
#include "base/time_format.hpp"
#include "web/mode.hpp"
#include "web/url.hpp"

namespace demo {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::use_awaitable;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

constexpr std::size_t kMaxRequestBody = 1 << 20;   // payment requests and forms are small
constexpr std::size_t kMaxSmtpLine = 64 << 10;     // far above the 1000 bytes SMTP allows
constexpr std::size_t kMaxMailBytes = 10 << 20;    // a confirmation mail is a few kilobytes
constexpr std::size_t kMaxKeptMails = 500;         // the catcher forgets the oldest beyond it
constexpr auto kWebhookTimeout = std::chrono::seconds(30);  // the site answers after mailing
constexpr std::int64_t kCdPriceCents = 1500;
constexpr const char* kDemoToken = "test_demo_token";

// ---------------------------------------------------------------------------
// Certificates: a CA and a server certificate for 127.0.0.1, made at start, so
// that the payments client talks real TLS to the stand-in and trusts only it.

struct Certificates {
  std::string dir;
  std::string caFile;
  std::string certFile;
  std::string keyFile;
};

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("demo certificates: ") + what + " failed");
}

KeyPtr newKey() {
  KeyPtr key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  check(key != nullptr, "key generation");
  return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  bool added = ext != nullptr && X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  check(added, "certificate extension");
}

CertPtr newCert(EVP_PKEY* key, const char* commonName, long serial) {
  CertPtr cert(X509_new(), &X509_free);
  check(cert != nullptr, "certificate");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

void writePem(const std::string& path, const std::function<int(FILE*)>& write) {
  FILE* file = std::fopen(path.c_str(), "w");
  check(file != nullptr, "opening a PEM file");
  int written = write(file);
  check(std::fclose(file) == 0 && written == 1, "writing a PEM file");
}

Certificates makeCertificates() {
  char pattern[] = "/tmp/mirel-demo-ca.XXXXXX";
  check(::mkdtemp(pattern) != nullptr, "making the certificate folder");
  Certificates certs{pattern, std::string(pattern) + "/ca.pem", std::string(pattern) + "/server.pem",
                     std::string(pattern) + "/server.key"};

  KeyPtr caKey = newKey();
  CertPtr ca = newCert(caKey.get(), "Mirel demo CA", 1);
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) != 0, "signing the CA");

  KeyPtr serverKey = newKey();
  CertPtr server = newCert(serverKey.get(), "127.0.0.1", 2);
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(server.get(), ca.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
  check(X509_sign(server.get(), caKey.get(), EVP_sha256()) != 0, "signing the server");

  writePem(certs.caFile, [&](FILE* f) { return PEM_write_X509(f, ca.get()); });
  writePem(certs.certFile, [&](FILE* f) { return PEM_write_X509(f, server.get()); });
  writePem(certs.keyFile, [&](FILE* f) {
    return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
  });
  return certs;
}

// ---------------------------------------------------------------------------
// What the stand-ins remember. Both books are safe for concurrent use.

struct DemoPayment {
  std::string id;
  std::string status = "open";
  std::string amountValue;  // euros with two decimals, as the shop sent it
  std::string description;
  std::string redirectUrl;
  std::string webhookUrl;
  nlohmann::json metadata;
};

class PaymentBook {
 public:
  DemoPayment add(DemoPayment payment) {
    std::lock_guard lock(mutex_);
    payment.id = "tr_demo" + std::to_string(next_++);
    payments_[payment.id] = payment;
    return payment;
  }
  std::optional<DemoPayment> find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    auto it = payments_.find(id);
    if (it == payments_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<DemoPayment> setStatus(const std::string& id, const std::string& status) {
    std::lock_guard lock(mutex_);
    auto it = payments_.find(id);
    if (it == payments_.end()) return std::nullopt;
    it->second.status = status;
    return it->second;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, DemoPayment> payments_;
  int next_ = 1;
};

struct CaughtMail {
  std::string receivedAt;
  std::string mailFrom;
  std::vector<std::string> recipients;
  std::string data;  // the message as sent, dots un-stuffed, CR LF line ends
};

class MailBox {
 public:
  void add(CaughtMail mail) {
    std::lock_guard lock(mutex_);
    if (mails_.size() == kMaxKeptMails) mails_.erase(mails_.begin());
    mails_.push_back(std::move(mail));
  }
  std::vector<CaughtMail> all() const {
    std::lock_guard lock(mutex_);
    return mails_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CaughtMail> mails_;
};

// Addresses the stand-ins hand out, fixed once they listen.
struct Addresses {
  std::string api;       // "https://127.0.0.1:<port>/"
  std::string checkout;  // "http://127.0.0.1:<port>/"
  unsigned short smtpPort = 0;
};

struct World {
  PaymentBook payments;
  MailBox mails;
  Addresses addresses;
};

// ---------------------------------------------------------------------------
// Small text helpers.

// "32.50" as a Dutch shop writes it: "€ 32,50".
std::string dutchEuros(std::string value) {
  for (char& c : value) {
    if (c == '.') c = ',';
  }
  return "€ " + value;
}

// The value of `key` in a URL-encoded form of plain words; empty when absent.
std::string formWord(std::string_view body, std::string_view key) {
  std::string wanted = std::string(key) + "=";
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    std::string_view pair = body.substr(start, end == std::string_view::npos ? end : end - start);
    if (pair.starts_with(wanted)) return std::string(pair.substr(wanted.size()));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return {};
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes quoted-printable: "=XY" bytes and "=" soft line breaks.
std::string decodeQuotedPrintable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
    } else if (text.substr(i + 1, 2) == "\r\n") {
      i += 2;
    } else if (i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += '=';
    }
  }
  return out;
}

struct MailParts {
  std::string head;
  std::string body;
};

MailParts splitMail(const std::string& data) {
  std::size_t blank = data.find("\r\n\r\n");
  if (blank == std::string::npos) return {data, {}};
  return {data.substr(0, blank), data.substr(blank + 4)};
}

// The value of a header line of `head`, unfolded; empty when absent.
std::string headerValue(const std::string& head, std::string_view name) {
  std::string wanted = std::string(name) + ":";
  std::size_t pos = 0;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    if (head.compare(pos, wanted.size(), wanted) == 0) {
      std::string value = head.substr(pos + wanted.size(), end - pos - wanted.size());
      while (end + 2 < head.size() && (head[end + 2] == ' ' || head[end + 2] == '\t')) {
        std::size_t next = head.find("\r\n", end + 2);
        if (next == std::string::npos) next = head.size();
        value += head.substr(end + 2, next - end - 2);
        end = next;
      }
      std::size_t first = value.find_first_not_of(' ');
      return first == std::string::npos ? std::string() : value.substr(first);
    }
    pos = end + 2;
  }
  return {};
}

std::string nowText() { return base::logTimestamp(base::systemClock().now()); }

// ---------------------------------------------------------------------------
// HTTP plumbing shared by the stand-ins.

Response answer(const Request& request, http::status status, std::string_view contentType,
                std::string body) {
  Response response(status, request.version());
  response.set(http::field::content_type, contentType);
  response.set(http::field::cache_control, "no-store");
  response.body() = std::move(body);
  return response;
}

Response seeOther(const Request& request, const std::string& location) {
  Response response(http::status::see_other, request.version());
  response.set(http::field::location, location);
  return response;
}

using Handler = std::function<asio::awaitable<Response>(const Request&)>;

// Serves requests of one connection one after the other until it closes.
template <class Stream>
asio::awaitable<void> serveRequests(Stream& stream, const Handler& handler) {
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(kMaxRequestBody);
    co_await http::async_read(stream, buffer, parser, use_awaitable);
    Request request = parser.release();
    Response response = co_await handler(request);
    response.keep_alive(request.keep_alive());
    response.prepare_payload();
    co_await http::async_write(stream, response, use_awaitable);
    if (!response.keep_alive()) co_return;
  }
}

asio::awaitable<void> serveHttp(tcp::socket socket, Handler handler) {
  beast::tcp_stream stream(std::move(socket));
  co_await serveRequests(stream, handler);
}

asio::awaitable<void> serveHttps(tcp::socket socket, asio::ssl::context& tls, Handler handler) {
  beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
  co_await stream.async_handshake(asio::ssl::stream_base::server, use_awaitable);
  co_await serveRequests(stream, handler);
}

// ---------------------------------------------------------------------------
// The payments API stand-in.

nlohmann::ordered_json resourceOf(const DemoPayment& p, const Addresses& addresses) {
  nlohmann::ordered_json resource = {
      {"resource", "payment"},
      {"id", p.id},
      {"mode", "test"},
      {"status", p.status},
      {"amount", {{"currency", "EUR"}, {"value", p.amountValue}}},
      {"description", p.description},
      {"method", "ideal"},
      {"metadata", p.metadata},
      {"redirectUrl", p.redirectUrl},
  };
  if (!p.webhookUrl.empty()) resource["webhookUrl"] = p.webhookUrl;
  resource["_links"] = {
      {"self", {{"href", addresses.api + "v2/payments/" + p.id}, {"type", "application/hal+json"}}},
      {"checkout", {{"href", addresses.checkout + "checkout/" + p.id}, {"type", "text/html"}}},
  };
  return resource;
}

Response apiError(const Request& request, http::status status, std::string detail) {
  nlohmann::ordered_json body = {{"status", static_cast<int>(status)},
                                 {"title", std::string(http::obsolete_reason(status))},
                                 {"detail", std::move(detail)}};
  return answer(request, status, "application/hal+json", body.dump());
}

// The members the shop sends; a request without them is refused as the provider does.
std::optional<DemoPayment> paymentFromRequest(const std::string& body) {
  nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_object() || !json.contains("amount") || !json["amount"].is_object()) return std::nullopt;
  const nlohmann::json& amount = json["amount"];
  if (amount.value("currency", "") != "EUR" || !amount.contains("value") || !amount["value"].is_string()) {
    return std::nullopt;
  }
  DemoPayment payment;
  payment.amountValue = amount["value"];
  payment.description = json.value("description", "");
  payment.redirectUrl = json.value("redirectUrl", "");
  payment.webhookUrl = json.value("webhookUrl", "");
  payment.metadata = json.value("metadata", nlohmann::json::object());
  if (payment.description.empty() || payment.redirectUrl.empty()) return std::nullopt;
  return payment;
}

asio::awaitable<Response> handleApi(World& world, const Request& request) {
  if (request[http::field::authorization] != std::string("Bearer ") + kDemoToken) {
    co_return apiError(request, http::status::unauthorized, "Missing authentication, or failed to authenticate");
  }
  std::string target(request.target());
  constexpr std::string_view kPayments = "/v2/payments";
  if (request.method() == http::verb::post && target == kPayments) {
    std::optional<DemoPayment> payment = paymentFromRequest(request.body());
    if (!payment) co_return apiError(request, http::status::unprocessable_entity, "The payment request is incomplete");
    DemoPayment created = world.payments.add(std::move(*payment));
    base::logf("demo: payment {} created for {} euro", created.id, created.amountValue);
    co_return answer(request, http::status::created, "application/hal+json",
                     resourceOf(created, world.addresses).dump());
  }
  if (request.method() == http::verb::get && target.starts_with(std::string(kPayments) + "/")) {
    std::optional<DemoPayment> payment = world.payments.find(target.substr(kPayments.size() + 1));
    if (!payment) co_return apiError(request, http::status::not_found, "No payment exists with token " + target);
    co_return answer(request, http::status::ok, "application/hal+json",
                     resourceOf(*payment, world.addresses).dump());
  }
  co_return apiError(request, http::status::not_found, "Unknown endpoint");
}

// ---------------------------------------------------------------------------
// The webhook call the provider makes after a status change.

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

// Posts "id=<payment id>" to the webhook and returns what came of it, for the log.
asio::awaitable<std::string> callWebhook(const std::string& url, const std::string& paymentId) {
  std::optional<HttpTarget> target = parseHttpUrl(url);
  if (!target) co_return "not called: the demo calls http:// addresses only";
  std::string outcome;
  try {
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    beast::tcp_stream stream(executor);
    stream.expires_after(kWebhookTimeout);
    auto endpoints = co_await resolver.async_resolve(target->host, target->port, use_awaitable);
    co_await stream.async_connect(endpoints, use_awaitable);
    Request request(http::verb::post, target->path, 11);
    request.set(http::field::host, target->host + ":" + target->port);
    request.set(http::field::content_type, "application/x-www-form-urlencoded");
    request.set(http::field::user_agent, "Mirel demo payments");
    request.body() = "id=" + paymentId;
    request.prepare_payload();
    co_await http::async_write(stream, request, use_awaitable);
    beast::flat_buffer buffer;
    Response response;
    co_await http::async_read(stream, buffer, response, use_awaitable);
    outcome = "answered " + std::to_string(response.result_int());
  } catch (const std::exception& e) {
    outcome = std::string("failed: ") + e.what();
  }
  co_return outcome;
}

// ---------------------------------------------------------------------------
// The checkout page and the mail pages, on one plain HTTP port.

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

std::string page(std::string_view title, std::string_view content) {
  return "<!DOCTYPE html>\n<html lang=\"nl\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         web::htmlEscape(title) + "</title>\n" + kPageStyle + "\n</head>\n<body>\n<main>\n" +
         std::string(content) + "\n</main>\n</body>\n</html>\n";
}

constexpr const char* kDemoNotice =
    "<p class=\"demo\">Demo-betaalomgeving op deze computer: er wordt geen geld afgeschreven.</p>";

Response checkoutPage(const Request& request, const DemoPayment& payment) {
  std::string content = std::string(kDemoNotice) + "<h1>iDEAL-betaling</h1>\n<p class=\"amount\">" +
                        web::htmlEscape(dutchEuros(payment.amountValue)) + "</p>\n<p class=\"muted\">" +
                        web::htmlEscape(payment.description) + "</p>\n<p>Betaling <code>" +
                        web::htmlEscape(payment.id) + "</code>, status <strong id=\"status\">" +
                        web::htmlEscape(payment.status) + "</strong></p>\n" +
                        "<form method=\"post\" action=\"/checkout/" + web::htmlEscape(payment.id) + "\">\n"
                        "<button class=\"pay\" name=\"uitkomst\" value=\"paid\">Betalen</button>\n"
                        "<button class=\"cancel\" name=\"uitkomst\" value=\"canceled\">Annuleren</button>\n"
                        "</form>";
  return answer(request, http::status::ok, "text/html; charset=utf-8", page("Betalen · demo", content));
}

asio::awaitable<Response> handleCheckout(World& world, const Request& request, const std::string& id) {
  std::optional<DemoPayment> payment = world.payments.find(id);
  if (!payment) {
    co_return answer(request, http::status::not_found, "text/html; charset=utf-8",
                     page("Onbekende betaling", "<h1>Deze betaling bestaat niet</h1>"));
  }
  if (request.method() != http::verb::post) co_return checkoutPage(request, *payment);
  std::string outcome = formWord(request.body(), "uitkomst");
  if (outcome != "paid" && outcome != "canceled") {
    co_return answer(request, http::status::bad_request, "text/plain; charset=utf-8", "unknown choice\n");
  }
  payment = world.payments.setStatus(id, outcome);
  if (!payment->webhookUrl.empty()) {
    std::string result = co_await callWebhook(payment->webhookUrl, id);
    base::logf("demo: payment {} is {}; webhook {}", id, outcome, result);
  }
  co_return seeOther(request, payment->redirectUrl);
}

std::string mailListContent(const std::vector<CaughtMail>& mails) {
  std::string rows;
  for (std::size_t i = mails.size(); i-- > 0;) {
    MailParts parts = splitMail(mails[i].data);
    std::string recipients;
    for (const std::string& r : mails[i].recipients) recipients += (recipients.empty() ? "" : ", ") + r;
    rows += "<tr class=\"mail\"><td>" + web::htmlEscape(mails[i].receivedAt) + "</td><td>" +
            web::htmlEscape(recipients) + "</td><td><a href=\"/mail/" + std::to_string(i + 1) + "\">" +
            web::htmlEscape(headerValue(parts.head, "Subject")) + "</a></td></tr>\n";
  }
  if (rows.empty()) rows = "<tr><td colspan=\"3\" class=\"muted\">Nog geen mail ontvangen.</td></tr>\n";
  return "<h1>Ontvangen mail</h1>\n<p class=\"muted\">Alles wat de site over SMTP verstuurt, komt hier "
         "binnen in plaats van bij de ontvangers.</p>\n<table>\n<tr><th>Ontvangen</th><th>Ontvangers "
         "(envelop)</th><th>Onderwerp</th></tr>\n" + rows + "</table>";
}

std::string mailContent(const CaughtMail& mail, std::size_t number) {
  MailParts parts = splitMail(mail.data);
  std::string recipients;
  for (const std::string& r : mail.recipients) recipients += (recipients.empty() ? "" : ", ") + r;
  std::string table;
  for (const char* name : {"From", "To", "Subject", "Date"}) {
    table += std::string("<tr><th>") + name + "</th><td>" + web::htmlEscape(headerValue(parts.head, name)) + "</td></tr>\n";
  }
  table += "<tr><th>Envelop</th><td id=\"recipients\">" + web::htmlEscape(recipients) + "</td></tr>\n";
  std::string n = std::to_string(number);
  return "<p><a href=\"/mail\">← Alle mail</a> · <a href=\"/mail/" + n + "/bron\">Bron</a></p>\n<h1>Mail " + n +
         "</h1>\n<table>\n" + table + "</table>\n<p></p>\n<iframe title=\"Inhoud\" sandbox src=\"/mail/" + n +
         "/inhoud\"></iframe>";
}

asio::awaitable<Response> handleMail(World& world, const Request& request, std::string_view rest) {
  std::vector<CaughtMail> mails = world.mails.all();
  if (rest.empty()) {
    co_return answer(request, http::status::ok, "text/html; charset=utf-8", page("Mail · demo", mailListContent(mails)));
  }
  std::string_view number = rest.substr(0, rest.find('/'));
  std::string_view view = number.size() < rest.size() ? rest.substr(number.size() + 1) : std::string_view();
  std::size_t index = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
  if (error != std::errc() || end != number.data() + number.size() || index == 0 || index > mails.size()) {
    co_return answer(request, http::status::not_found, "text/html; charset=utf-8", page("Mail · demo", "<h1>Geen mail met dit nummer</h1>"));
  }
  const CaughtMail& mail = mails[index - 1];
  if (view == "bron") co_return answer(request, http::status::ok, "text/plain; charset=utf-8", mail.data);
  if (view == "inhoud") {
    Response body = answer(request, http::status::ok, "text/html; charset=utf-8",
                           decodeQuotedPrintable(splitMail(mail.data).body));
    // The mail's HTML is shown as it is, but may run nothing and load nothing.
    body.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; img-src data:");
    co_return body;
  }
  co_return answer(request, http::status::ok, "text/html; charset=utf-8", page("Mail · demo", mailContent(mail, index)));
}

asio::awaitable<Response> handleCheckoutPort(World& world, const Request& request) {
  std::string_view target = request.target();
  target = target.substr(0, target.find('?'));
  if (target.starts_with("/checkout/")) co_return co_await handleCheckout(world, request, std::string(target.substr(10)));
  if (target == "/mail" || target == "/mail/") co_return co_await handleMail(world, request, {});
  if (target.starts_with("/mail/")) co_return co_await handleMail(world, request, target.substr(6));
  if (target == "/") co_return seeOther(request, "/mail");
  co_return answer(request, http::status::not_found, "text/plain; charset=utf-8", "not found\n");
}

// ---------------------------------------------------------------------------
// The mail catcher: just enough SMTP for a submitting client, no TLS, no login.

asio::awaitable<std::string> readLine(tcp::socket& socket, std::string& buffer) {
  std::size_t length = co_await asio::async_read_until(socket, asio::dynamic_buffer(buffer, kMaxSmtpLine),
                                                       "\r\n", use_awaitable);
  std::string line = buffer.substr(0, length - 2);
  buffer.erase(0, length);
  co_return line;
}

asio::awaitable<void> reply(tcp::socket& socket, std::string text) {
  text += "\r\n";
  co_await asio::async_write(socket, asio::buffer(text), use_awaitable);
}

bool isCommand(std::string_view line, std::string_view command) {
  if (line.size() < command.size()) return false;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != command[i]) return false;
  }
  return true;
}

std::string angleAddress(std::string_view argument) {
  std::size_t open = argument.find('<');
  std::size_t close = argument.find('>', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::string(argument);
  return std::string(argument.substr(open + 1, close - open - 1));
}

// Reads the message after DATA up to the lone dot; nullopt when it grew too big.
asio::awaitable<std::optional<std::string>> readMessage(tcp::socket& socket, std::string& buffer) {
  std::string data;
  bool tooBig = false;
  for (;;) {
    std::string line = co_await readLine(socket, buffer);
    if (line == ".") break;
    if (line.starts_with('.')) line.erase(0, 1);
    if (data.size() + line.size() > kMaxMailBytes) tooBig = true;
    if (!tooBig) data += line + "\r\n";
  }
  if (tooBig) co_return std::nullopt;
  co_return data;
}

asio::awaitable<void> serveSmtp(tcp::socket socket, World& world) {
  std::string buffer;
  CaughtMail mail;
  co_await reply(socket, "220 127.0.0.1 Mirel demo mail catcher");
  for (;;) {
    std::string line = co_await readLine(socket, buffer);
    if (isCommand(line, "EHLO")) {
      co_await reply(socket, "250-127.0.0.1 hello\r\n250 8BITMIME");
    } else if (isCommand(line, "HELO") || isCommand(line, "NOOP")) {
      co_await reply(socket, "250 OK");
    } else if (isCommand(line, "RSET")) {
      mail = {};
      co_await reply(socket, "250 OK");
    } else if (isCommand(line, "MAIL FROM:")) {
      mail = {};
      mail.mailFrom = angleAddress(line.substr(10));
      co_await reply(socket, "250 OK");
    } else if (isCommand(line, "RCPT TO:")) {
      mail.recipients.push_back(angleAddress(line.substr(8)));
      co_await reply(socket, "250 OK");
    } else if (isCommand(line, "DATA")) {
      if (mail.recipients.empty()) {
        co_await reply(socket, "503 RCPT TO first");
        continue;
      }
      co_await reply(socket, "354 End data with <CR><LF>.<CR><LF>");
      std::optional<std::string> data = co_await readMessage(socket, buffer);
      if (!data) {
        co_await reply(socket, "552 Message too big for the demo catcher");
        continue;
      }
      mail.receivedAt = nowText();
      mail.data = std::move(*data);
      base::logf("demo: mail caught for {} recipient(s)", mail.recipients.size());
      world.mails.add(std::move(mail));
      mail = {};
      co_await reply(socket, "250 OK: caught");
    } else if (isCommand(line, "QUIT")) {
      co_await reply(socket, "221 Bye");
      co_return;
    } else {
      co_await reply(socket, "502 Command not implemented");
    }
  }
}

// ---------------------------------------------------------------------------
// The three stand-ins on one I/O thread. Everything they do is asynchronous, so
// the webhook call (which waits on the site, which waits on the payments API and
// the mail catcher) never blocks the others.

class StandIns {
 public:
  explicit StandIns(const Certificates& certs)
      : tls_(asio::ssl::context::tls_server),
        api_(io_, loopback()),
        checkout_(io_, loopback()),
        smtp_(io_, loopback()) {
    tls_.use_certificate_chain_file(certs.certFile);
    tls_.use_private_key_file(certs.keyFile, asio::ssl::context::pem);
    world_.addresses.api = "https://127.0.0.1:" + std::to_string(api_.local_endpoint().port()) + "/";
    world_.addresses.checkout = "http://127.0.0.1:" + std::to_string(checkout_.local_endpoint().port()) + "/";
    world_.addresses.smtpPort = smtp_.local_endpoint().port();
    Handler api = [this](const Request& r) { return handleApi(world_, r); };
    Handler checkout = [this](const Request& r) { return handleCheckoutPort(world_, r); };
    asio::co_spawn(io_, accept(api_, [this, api](tcp::socket s) { return serveHttps(std::move(s), tls_, api); }),
                   asio::detached);
    asio::co_spawn(io_, accept(checkout_, [checkout](tcp::socket s) { return serveHttp(std::move(s), checkout); }),
                   asio::detached);
    asio::co_spawn(io_, accept(smtp_, [this](tcp::socket s) { return serveSmtp(std::move(s), world_); }),
                   asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }

  ~StandIns() {
    io_.stop();
    thread_.join();
  }

  const Addresses& addresses() const { return world_.addresses; }

 private:
  using Serve = std::function<asio::awaitable<void>(tcp::socket)>;

  static tcp::endpoint loopback() { return {asio::ip::address_v4::loopback(), 0}; }

  static asio::awaitable<void> accept(tcp::acceptor& acceptor, Serve serve) {
    for (;;) {
      tcp::socket socket = co_await acceptor.async_accept(use_awaitable);
      asio::co_spawn(acceptor.get_executor(), serve(std::move(socket)), asio::detached);
    }
  }

  // Declared before the I/O context: coroutines still suspended when it goes
  // away may refer to them while they are destroyed.
  World world_;
  asio::ssl::context tls_;
  asio::io_context io_;
  tcp::acceptor api_;
  tcp::acceptor checkout_;
  tcp::acceptor smtp_;
  std::thread thread_;
};

// ---------------------------------------------------------------------------
// The site's side: settings, the product, the ready file.

void writeFile(const std::string& path, const std::string& text) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << text;
    if (!out.flush()) throw std::runtime_error("cannot write " + temporary);
  }
  std::filesystem::rename(temporary, path);
}

void writeSettings(const std::string& root, const std::string& publicUrl, unsigned short smtpPort) {
  writeFile(base::joinPath(root, "data/config/config.yaml"),
            "# Written by mirel-demo: the stand-ins on this machine.\n"
            "mollie_token: " + std::string(kDemoToken) + "\n"
            "mollie_testing: true\n"
            "mollie_webhook: " + publicUrl + "/preorder/webhook\n"
            "mollie_redirect_url: " + publicUrl + "/preorder/pending\n"
            "mail_server: 127.0.0.1\n"
            "mail_port: " + std::to_string(smtpPort) + "\n"
            "mail_user: \"\"\n"
            "mail_pass: \"\"\n"
            "from_addr: Mirel Dassveld <bestellingen@example.org>\n"
            "bcc: admin@example.org\n");
}

void addTheCd(const std::string& root) {
  SQLite::Database database(base::joinPath(root, "data/db/data.db"), SQLite::OPEN_READWRITE);
  SQLite::Statement insert(database,
                           "INSERT OR IGNORE INTO products (id, created_at, updated_at, name, image, "
                           "description, price) VALUES (2, ?1, ?1, ?2, ?3, ?4, ?5)");
  insert.bind(1, "2026-01-01 00:00:00.000000000+00:00");
  insert.bind(2, "Sola Mira! (cd)");
  insert.bind(3, "/static/sola-mira-cd.svg");
  insert.bind(4, "De liedjes van de voorstelling Sola Mira!, opgenomen in de studio.\nMet een boekje vol foto's en alle teksten.");
  insert.bind(5, static_cast<std::int64_t>(kCdPriceCents));
  insert.exec();
}

void writeReadyFile(const std::string& path, const Addresses& addresses) {
  nlohmann::ordered_json ready = {{"checkout", addresses.checkout},
                                  {"mails", addresses.checkout + "mail"},
                                  {"api", addresses.api},
                                  {"smtpPort", addresses.smtpPort}};
  writeFile(path, ready.dump() + "\n");
}

int usage() {
  std::fprintf(stderr, "usage: mirel-demo ROOT PUBLIC_URL [READY_FILE]\n"
                       "  PUBLIC_URL: http://127.0.0.1:PORT, where the browser reaches the site\n");
  return 2;
}

// The stand-ins must be reached directly, whatever proxy the machine names.
void ignoreProxySettings() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
}

sigset_t blockStopSignals() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts, so all inherit it
  return stop;
}

int runDemo(const std::string& root, const std::string& publicUrl, const std::string& readyFile) {
  std::string modeError;
  std::optional<web::Mode> mode = web::modeFromEnvironment(modeError);
  if (!mode) {
    base::logLine(modeError);
    return 2;
  }
  sigset_t stop = blockStopSignals();
  ignoreProxySettings();
  Certificates certs = makeCertificates();
  int status = 0;
  try {
    StandIns standIns(certs);
    writeSettings(root, publicUrl, standIns.addresses().smtpPort);
    app::StartOptions options;
    options.payments.baseUrl = standIns.addresses().api;
    options.payments.caFile = certs.caFile;
    auto site = std::make_unique<app::Site>(root, *mode, options);
    addTheCd(root);
    base::plainLine("Demo: checkout stand-in " + standIns.addresses().checkout + ", caught mail " +
                    standIns.addresses().checkout + "mail");
    if (!readyFile.empty()) writeReadyFile(readyFile, standIns.addresses());
    int signal = 0;
    sigwait(&stop, &signal);
    base::plainLine("Stopping...");
    site->removeSocketAndCloseDatabase();
  } catch (const base::StartupError& e) {
    base::writePanic(e.what());
    status = 2;
  } catch (const std::exception& e) {
    base::logLine(std::string("demo: ") + e.what());
    status = 2;
  }
  std::filesystem::remove_all(certs.dir);
  return status;
}

}  // namespace
}  // namespace demo

int main(int argc, char** argv) {
  if (argc < 3) return demo::usage();
  std::string publicUrl = argv[2];
  while (publicUrl.ends_with('/')) publicUrl.pop_back();
  if (!publicUrl.starts_with("http://")) return demo::usage();
  return demo::runDemo(argv[1], publicUrl, argc > 3 ? argv[3] : "");
}
