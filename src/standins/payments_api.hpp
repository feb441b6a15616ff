#pragma once
// The payments provider's API, in process, speaking HTTPS on 127.0.0.1 with an
// ephemeral port. By default it behaves like the provider:
//   POST /v2/payments         -> 201 with a new test-mode payment "tr_<n>", status
//                                "open", links to itself and to its checkout page;
//                                422 when amount (EUR), description or redirectUrl
//                                is missing; a request with the Idempotency-Key of
//                                an earlier created payment gets that payment again
//   GET  /v2/payments/<id>    -> 200 with that payment and its current status,
//                                404 when there is no such payment
// Tests can queue scripted answers (status, body, delay, a dropped connection,
// bytes that are not HTTP) and see every request as received; the demo's
// checkout page reads a payment and sets its status.
// Safe for concurrent use; serves until destroyed.
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standins/certificates.hpp"

namespace standins {

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent, still percent-encoded
  std::string head;    // request line and header lines exactly as received, up to the blank line
  std::vector<std::pair<std::string, std::string>> headers;  // values without surrounding blanks
  std::string body;

  // The first header of that name in any letter case; empty when there is none.
  std::string header(std::string_view name) const;
};

struct ScriptedAnswer {
  enum class Kind {
    Usual,    // the default behaviour, after the delay
    Reply,    // status, reason and body as given
    Drop,     // close the connection without answering
    Garbage,  // send bytes that are not an HTTP answer, then close
  };
  Kind kind = Kind::Usual;
  int status = 200;
  std::string reason;
  std::string body;
  std::chrono::milliseconds delay{0};  // waited before acting; ends early when the stand-in stops

  static ScriptedAnswer reply(int status, std::string reason, std::string body);
  static ScriptedAnswer usualAfter(std::chrono::milliseconds delay);
  static ScriptedAnswer drop();
  static ScriptedAnswer garbage();
};

struct PaymentsApiOptions {
  // The checkout link of payment <id> is this followed by <id>.
  std::string checkoutBase = "https://checkout.test/pay/";
  // Told of each payment made or refused, one line each, on the stand-in's thread
  // and under its lock (so it must not call back into it); unset: nobody is told.
  std::function<void(const std::string&)> log;
};

// What the checkout page needs of a payment.
struct PaymentSummary {
  std::string id;
  std::string status;
  std::string amountValue;  // euros with two decimals, as the shop sent it
  std::string description;
  std::string redirectUrl;
  std::string webhookUrl;  // empty when the shop named none
};

class PaymentsApi {
 public:
  // Serves TLS with the server certificate of `certs`. Throws when it cannot
  // load them or cannot listen.
  explicit PaymentsApi(const Certificates& certs, PaymentsApiOptions options = {});
  // Stops serving and closes every connection, also those waiting in a delay.
  ~PaymentsApi();
  PaymentsApi(const PaymentsApi&) = delete;
  PaymentsApi& operator=(const PaymentsApi&) = delete;

  std::uint16_t port() const;
  // "https://127.0.0.1:<port>/", the base address to give the client.
  std::string baseUrl() const;

  // Scripted answers are used one per request, in order, before the default behaviour resumes.
  void queueAnswer(ScriptedAnswer answer);
  // When set, a request whose Authorization is not "Bearer <token>" gets 401.
  void requireToken(std::string token);

  // Sets the status that fetches of payment `id` report (creating it when unknown).
  void setStatus(const std::string& id, std::string status);
  // The payment's current status; nullopt for an unknown id.
  std::optional<std::string> status(const std::string& id) const;
  // The payment as the shop asked for it, with its status; nullopt for an unknown id.
  std::optional<PaymentSummary> payment(const std::string& id) const;

  // The next creation of a payment gets 503, as from a provider that is down;
  // later ones go ahead again.
  void refuseNextPayment();
  // Whether the next creation will be refused.
  bool refusesNextPayment() const;

  // Every request received so far, in order of arrival.
  std::vector<RecordedRequest> requests() const;
  // Waits until at least `count` requests arrived; false when `timeout` passed first.
  bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
  // TLS connections accepted (handshake completed) so far.
  std::size_t connectionCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace standins
