/*
 * Runs a small payments provider over TLS, keeping its payments in memory. The listener's thread
 * runs a coroutine per connection, which reads a request, records it, and sends either the next
 * scripted answer or the one worked out from the stored payments. The public methods are called
 * from other threads and meet those coroutines only through the state in Impl, under its one
 * mutex. That mutex is not held while a coroutine waits for the network or a delay.
 */
#include "standins/payments_api.hpp"

#include <strings.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "standins/internal/loopback_listener.hpp"

namespace standins {
namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace http = boost::beast::http;
using asio::ip::tcp;
using nlohmann::ordered_json;
using TlsStream = ssl::stream<tcp::socket>;

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kPaymentsPath = "/v2/payments";
// Protects the test process from a runaway client; the shop's bodies are tiny.
constexpr std::size_t kMaxRequestBytes = 1 << 20;

// Returns a view into the caller's text, so that text must outlive the result.
std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Splits "METHOD target HTTP/1.1\r\nName: value\r\n...\r\n\r\n"; nullopt when malformed.
std::optional<RecordedRequest> parseHead(std::string_view head) {
  RecordedRequest request;
  request.head.assign(head);
  // The head must end with the blank line, whose four bytes are cut off here. The last header line
  // is then left without a line break, which the loop below reads as the end of the text.
  std::string_view rest = head.substr(0, head.size() - kHeadEnd.size());
  const auto lineEnd = rest.find("\r\n");
  const std::string_view requestLine = rest.substr(0, lineEnd);
  rest = lineEnd == std::string_view::npos ? std::string_view{} : rest.substr(lineEnd + 2);
  // The method ends at the first space and the target at the last one: "GET /v2/payments/tr_1
  // HTTP/1.1" gives "GET" and "/v2/payments/tr_1". No space, or just one, makes the line
  // malformed.
  const auto first = requestLine.find(' ');
  const auto second = requestLine.rfind(' ');
  if (first == std::string_view::npos || second == first) return std::nullopt;
  request.method.assign(requestLine.substr(0, first));
  request.target.assign(requestLine.substr(first + 1, second - first - 1));
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    request.headers.emplace_back(std::string(line.substr(0, colon)),
                                 std::string(trimBlanks(line.substr(colon + 1))));
  }
  return request;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      // "tr%5F1" becomes "tr_1", since 5 * 16 + 15 = 95 is the underscore.
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  // The lengths are compared first because a string_view need not end in a zero byte, and because
  // a name must not match on its first letters alone.
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

ordered_json problem(int status, std::string_view title, std::string_view detail) {
  return {{"status", status}, {"title", title}, {"detail", detail}};
}

// The members a payment cannot go without; the provider refuses a request that lacks one.
bool isCompletePayment(const ordered_json& payment) {
  // A body that was no JSON arrives here as a discarded value, which is not an object either, so
  // it also ends in the 422 answer.
  if (!payment.is_object()) return false;
  const auto amount = payment.find("amount");
  if (amount == payment.end() || !amount->is_object()) return false;
  // The amount has to be a string, such as "10.00", since createPayment reads it as one for the
  // log. Its format is not checked.
  const auto value = amount->find("value");
  if (amount->value("currency", "") != "EUR" || value == amount->end() || !value->is_string()) return false;
  return !payment.value("description", "").empty() && !payment.value("redirectUrl", "").empty();
}

ScriptedAnswer jsonReply(int status, std::string reason, const ordered_json& body) {
  return ScriptedAnswer::reply(status, std::move(reason), body.dump());
}

}  // namespace

// An absent header and one with an empty value look the same to the caller.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringCase(key, name)) return value;
  }
  return {};
}

ScriptedAnswer ScriptedAnswer::reply(int status, std::string reason, std::string body) {
  ScriptedAnswer answer;
  answer.kind = Kind::Reply;
  answer.status = status;
  answer.reason = std::move(reason);
  answer.body = std::move(body);
  return answer;
}

// The kind stays Usual, so only the delay differs from an unscripted answer. The delay works for
// the other kinds too when a caller sets it on them.
ScriptedAnswer ScriptedAnswer::usualAfter(std::chrono::milliseconds delay) {
  ScriptedAnswer answer;
  answer.delay = delay;
  return answer;
}

ScriptedAnswer ScriptedAnswer::drop() {
  ScriptedAnswer answer;
  answer.kind = Kind::Drop;
  return answer;
}

ScriptedAnswer ScriptedAnswer::garbage() {
  ScriptedAnswer answer;
  answer.kind = Kind::Garbage;
  return answer;
}

struct PaymentsApi::Impl {
  // State first: the connection coroutines use it until the io_context is gone.
  mutable std::mutex mutex;
  // Signalled by record for each request and waited on by waitForRequests. Mutable, like the
  // mutex, because the const methods need them.
  mutable std::condition_variable arrived;
  std::deque<ScriptedAnswer> script;
  std::optional<std::string> token;
  // By payment id. Each value is the whole JSON object that a fetch returns, so a status set here
  // shows in the next answer.
  std::map<std::string, ordered_json> payments;
  // Idempotency-Key of each created payment's request -> the payment's id.
  std::map<std::string, std::string> paymentByKey;
  std::vector<RecordedRequest> received;
  // The number in the next "tr_<n>". It moves on only when a payment is really created, not for a
  // refused, incomplete or repeated request.
  std::size_t nextPayment = 1;
  std::size_t connections = 0;
  bool refuseNext = false;
  const PaymentsApiOptions options;

  // Declared before the listener, and so destroyed after it, because the connections' streams
  // refer to this context.
  ssl::context tls{ssl::context::tls_server};
  LoopbackListener listener;
  // Must stay below the listener, as members are initialised in order of declaration.
  const std::uint16_t port = listener.port();

  Impl(const Certificates& certs, PaymentsApiOptions givenOptions) : options(std::move(givenOptions)) {
    tls.use_certificate_chain_file(certs.serverCertFile);
    tls.use_private_key_file(certs.serverKeyFile, ssl::context::pem);
    // Comes last, once the certificate and key are loaded and the members are set, because
    // connections can be served on the other thread from here on. The lambda keeps a plain pointer
    // to this object, which stays in place behind PaymentsApi's unique_ptr.
    listener.start([this](tcp::socket socket) { return serveConnection(std::move(socket)); });
  }

  asio::awaitable<void> serveConnection(tcp::socket socket) {
    try {
      TlsStream stream(std::move(socket), tls);
      co_await stream.async_handshake(ssl::stream_base::server, asio::use_awaitable);
      {
        // The inner block releases the lock before the next co_await. Counting after the handshake
        // leaves out clients that fail it, and a connection that carries several requests counts
        // once.
        std::lock_guard guard(mutex);
        ++connections;
      }
      // Lives as long as the connection, because a read may bring in bytes beyond the current
      // request. Those stay here as the start of the next one.
      std::string buffer;
      while (co_await serveRequest(stream, buffer)) {
      }
    } catch (const std::exception&) {
      // The client went away or spoke no TLS; the connection simply ends.
    }
  }

  // Reads one request with its body; nullopt for one that cannot be read.
  asio::awaitable<std::optional<RecordedRequest>> readRequest(TlsStream& stream,
                                                              std::string& buffer) {
    // The limit of 1,048,576 bytes holds for what the buffer contains at once. A head that reaches
    // it without a blank line makes the read fail, and that exception ends the connection in
    // serveConnection.
    auto dynamic = asio::dynamic_buffer(buffer, kMaxRequestBytes);
    const std::size_t headSize =
        co_await asio::async_read_until(stream, dynamic, kHeadEnd, asio::use_awaitable);
    std::optional<RecordedRequest> request =
        parseHead(std::string_view(buffer).substr(0, headSize));
    // parseHead has copied what it keeps, so the head can go. The buffer then starts with the body
    // bytes that came along with it.
    buffer.erase(0, headSize);
    if (!request) co_return std::nullopt;
    const std::string lengthText = request->header("Content-Length");
    // Without a Content-Length the body counts as empty. Text that is no number makes std::stoul
    // throw, which ends the connection too.
    const std::size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
    if (length > kMaxRequestBytes) co_return std::nullopt;
    if (buffer.size() < length) {
      // Reads just the missing part: with a length of 300 and 120 bytes already in the buffer, 180
      // more.
      co_await asio::async_read(stream, dynamic, asio::transfer_exactly(length - buffer.size()),
                                asio::use_awaitable);
    }
    request->body = buffer.substr(0, length);
    buffer.erase(0, length);
    co_return request;
  }

  // Reads one request and answers it; false when the connection is to end.
  asio::awaitable<bool> serveRequest(TlsStream& stream, std::string& buffer) {
    std::optional<RecordedRequest> request = co_await readRequest(stream, buffer);
    if (!request) co_return false;
    // Recording comes before the delay, so waitForRequests can see a request whose answer is still
    // being held back. Requests that could not be read are not recorded.
    ScriptedAnswer answer = record(*request);
    if (answer.delay.count() > 0) {
      asio::steady_timer timer(stream.get_executor(), answer.delay);
      co_await timer.async_wait(asio::use_awaitable);
    }
    switch (answer.kind) {
      case ScriptedAnswer::Kind::Drop:
        co_return false;
      case ScriptedAnswer::Kind::Garbage:
        co_await asio::async_write(stream,
                                   asio::buffer(std::string_view("this is no HTTP answer\r\n\r\n")),
                                   asio::use_awaitable);
        co_return false;
      case ScriptedAnswer::Kind::Usual:
        // Worked out only after the delay, so a status, token or refusal set in the meantime
        // counts for this answer. It replaces the scripted one entirely.
        answer = usualAnswer(*request);
        break;
      case ScriptedAnswer::Kind::Reply:
        break;
    }
    // The 11 is HTTP version 1.1. Scripted replies pass through here as well and get the same
    // content type, whatever their body holds.
    http::response<http::string_body> response{static_cast<http::status>(answer.status), 11};
    response.reason(answer.reason);
    response.set(http::field::content_type, "application/hal+json");
    response.body() = std::move(answer.body);
    // Sets the Content-Length from the body, so it must come after the body is in place. The
    // client needs it to find the end of the answer on a connection that stays open.
    response.prepare_payload();
    co_await http::async_write(stream, response, asio::use_awaitable);
    co_return !equalsIgnoringCase(request->header("Connection"), "close");
  }

  // Records the request and takes the scripted answer for it, if any.
  ScriptedAnswer record(const RecordedRequest& request) {
    // One lock covers recording and taking the answer, so scripted answers go out in the order in
    // which requests are recorded, across all connections.
    std::lock_guard guard(mutex);
    received.push_back(request);
    arrived.notify_all();
    if (script.empty()) return ScriptedAnswer{};
    ScriptedAnswer answer = std::move(script.front());
    script.pop_front();
    return answer;
  }

  ScriptedAnswer usualAnswer(const RecordedRequest& request) {
    // Held for the whole answer. createPayment and fetchPayment rely on it and must not lock
    // again, because std::mutex is not recursive.
    std::lock_guard guard(mutex);
    // Checked before anything else, so a request with the wrong token creates nothing and does not
    // use up a pending refusal.
    if (token && request.header("Authorization") != "Bearer " + *token) {
      return jsonReply(401, "Unauthorized",
                       problem(401, "Unauthorized Request",
                               "Missing authentication, or failed to authenticate"));
    }
    if (request.method == "POST" && request.target == kPaymentsPath)
      return createPayment(request.body, request.header("Idempotency-Key"));
    const std::string prefix = std::string(kPaymentsPath) + "/";
    if (request.method == "GET" && request.target.starts_with(prefix)) {
      const std::string_view segment = std::string_view(request.target).substr(prefix.size());
      // Looks at the segment before decoding: "a/b" is a longer path and gets 404, while "a%2Fb"
      // is looked up as the id "a/b".
      if (segment.find_first_of("/?#") == std::string_view::npos)
        return fetchPayment(percentDecode(segment));
    }
    return jsonReply(404, "Not Found",
                     problem(404, "Not Found", "The resource could not be found."));
  }

  // The order of the checks matters. A repeated key is answered before the refusal is looked at
  // and leaves it pending, while an incomplete request does use it up. Refused and incomplete
  // requests store no key, so the shop can try again with the same one and still get a new
  // payment.
  ScriptedAnswer createPayment(const std::string& body, const std::string& idempotencyKey) {
    if (!idempotencyKey.empty()) {
      // A repeated key gets the payment its first request made, whatever the body says.
      const auto made = paymentByKey.find(idempotencyKey);
      if (made != paymentByKey.end()) {
        tell("payment " + made->second + " given again for a repeated request");
        // Sends the payment as it is now, so its status may have changed since the first answer.
        return jsonReply(201, "Created", payments[made->second]);
      }
    }
    if (refuseNext) {
      refuseNext = false;
      tell("payment refused, as asked");
      return jsonReply(503, "Service Unavailable",
                       problem(503, "Service Unavailable", "The stand-in provider is down for this one payment"));
    }
    // With the last argument false, a parse error gives a discarded value instead of an exception.
    ordered_json payment = ordered_json::parse(body, nullptr, false);
    if (!isCompletePayment(payment)) {
      return jsonReply(422, "Unprocessable Entity",
                       problem(422, "Unprocessable Entity", "The payment request is incomplete"));
    }
    const std::string id = "tr_" + std::to_string(nextPayment++);
    // The shop's own members stay, since payment() reads the amount, description and addresses
    // back from them. The members set here overwrite any the shop sent under these names.
    payment["resource"] = "payment";
    payment["id"] = id;
    payment["mode"] = "test";
    payment["status"] = "open";
    payment["_links"] = {
        {"self", {{"href", selfBase() + id}, {"type", "application/hal+json"}}},
        {"checkout", {{"href", options.checkoutBase + id}, {"type", "text/html"}}}};
    payments[id] = payment;
    if (!idempotencyKey.empty()) paymentByKey[idempotencyKey] = id;
    tell("payment " + id + " created for " + payment["amount"]["value"].get<std::string>() + " euro");
    return jsonReply(201, "Created", payment);
  }

  std::string selfBase() const {
    return "https://127.0.0.1:" + std::to_string(port) + std::string(kPaymentsPath) + "/";
  }

  void tell(const std::string& line) const {
    if (options.log) options.log(line);
  }

  // Expects the id already decoded and the lock held by usualAnswer.
  ScriptedAnswer fetchPayment(const std::string& id) {
    const auto found = payments.find(id);
    if (found == payments.end()) {
      return jsonReply(404, "Not Found",
                       problem(404, "Not Found", "No payment exists with token " + id + "."));
    }
    return jsonReply(200, "OK", found->second);
  }
};

PaymentsApi::PaymentsApi(const Certificates& certs, PaymentsApiOptions options)
    : impl_(std::make_unique<Impl>(certs, std::move(options))) {}

// Defined here, where Impl is a complete type, as the unique_ptr needs to delete it. Deleting it
// stops the listener before the state goes.
PaymentsApi::~PaymentsApi() = default;

std::uint16_t PaymentsApi::port() const { return impl_->port; }

std::string PaymentsApi::baseUrl() const {
  return "https://127.0.0.1:" + std::to_string(port()) + "/";
}

// An answer is taken as soon as a request has been read, so queue it before sending the request it
// is meant for.
void PaymentsApi::queueAnswer(ScriptedAnswer answer) {
  std::lock_guard guard(impl_->mutex);
  impl_->script.push_back(std::move(answer));
}

// Holds from the next answer on, also on connections that are already open, because the token is
// compared for each request.
void PaymentsApi::requireToken(std::string token) {
  std::lock_guard guard(impl_->mutex);
  impl_->token = std::move(token);
}

void PaymentsApi::setStatus(const std::string& id, std::string status) {
  std::lock_guard guard(impl_->mutex);
  // The lookup inserts a null value for an unknown id, which the next line turns into a bare
  // payment. That one has no amount or addresses, so payment() returns empty strings for them.
  ordered_json& payment = impl_->payments[id];
  if (payment.is_null()) payment = {{"resource", "payment"}, {"id", id}};
  payment["status"] = std::move(status);
}

std::optional<std::string> PaymentsApi::status(const std::string& id) const {
  std::lock_guard guard(impl_->mutex);
  const auto found = impl_->payments.find(id);
  if (found == impl_->payments.end()) return std::nullopt;
  return found->second.value("status", std::string());
}

std::optional<PaymentSummary> PaymentsApi::payment(const std::string& id) const {
  std::lock_guard guard(impl_->mutex);
  const auto found = impl_->payments.find(id);
  if (found == impl_->payments.end()) return std::nullopt;
  const ordered_json& p = found->second;
  // A payment without an amount gets an empty object here, so reading its value gives an empty
  // string.
  const ordered_json amount = p.value("amount", ordered_json::object());
  return PaymentSummary{id,
                        p.value("status", std::string()),
                        amount.value("value", std::string()),
                        p.value("description", std::string()),
                        p.value("redirectUrl", std::string()),
                        p.value("webhookUrl", std::string())};
}

void PaymentsApi::refuseNextPayment() {
  std::lock_guard guard(impl_->mutex);
  // A flag, not a counter: two calls before the next creation still refuse one payment.
  impl_->refuseNext = true;
}

bool PaymentsApi::refusesNextPayment() const {
  std::lock_guard guard(impl_->mutex);
  return impl_->refuseNext;
}

std::vector<RecordedRequest> PaymentsApi::requests() const {
  // Returns a copy, so the caller can go through it while new requests keep arriving.
  std::lock_guard guard(impl_->mutex);
  return impl_->received;
}

bool PaymentsApi::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->arrived.wait_for(lock, timeout, [&] { return impl_->received.size() >= count; });
}

std::size_t PaymentsApi::connectionCount() const {
  std::lock_guard guard(impl_->mutex);
  return impl_->connections;
}

}  // namespace standins
