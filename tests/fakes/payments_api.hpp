#pragma once
// An in-process fake of the payments provider's API, speaking HTTPS on
// 127.0.0.1 with an ephemeral port. By default it behaves like the provider:
//   POST /v2/payments         -> 201 with a new payment "tr_<n>", status "open" and
//                                checkout link "https://checkout.test/pay/tr_<n>"
//   GET  /v2/payments/<id>    -> 200 with that payment and its current status,
//                                404 when there is no such payment
// Tests can queue scripted answers (status, body, delay, a dropped connection,
// bytes that are not HTTP) and see every request as received.
// Safe for concurrent use; serves until destroyed.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/test_ca.hpp"

namespace fakes {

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
  std::chrono::milliseconds delay{0};  // waited before acting; ends early when the fake stops

  static ScriptedAnswer reply(int status, std::string reason, std::string body);
  static ScriptedAnswer usualAfter(std::chrono::milliseconds delay);
  static ScriptedAnswer drop();
  static ScriptedAnswer garbage();
};

class FakePaymentsApi {
 public:
  // Serves TLS with the CA's server certificate. Throws when it cannot listen.
  explicit FakePaymentsApi(const testsupport::TestCa& ca);
  FakePaymentsApi(const std::string& certFile, const std::string& keyFile);
  // Stops serving and closes every connection, also those waiting in a delay.
  ~FakePaymentsApi();
  FakePaymentsApi(const FakePaymentsApi&) = delete;
  FakePaymentsApi& operator=(const FakePaymentsApi&) = delete;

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

}  // namespace fakes
