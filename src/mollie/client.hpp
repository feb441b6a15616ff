#pragma once
// The shop's client of the payments provider's API, version 2.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "mollie/internal/payment.hpp"

namespace mollie {

inline constexpr std::string_view kDefaultBaseUrl = "https://api.mollie.com/";
// Limits for reaching the provider; the whole call is bounded too, so that a
// provider that hangs never holds a worker for ever.
inline constexpr std::chrono::milliseconds kConnectTimeout = std::chrono::seconds(30);
inline constexpr std::chrono::milliseconds kCallTimeout = std::chrono::seconds(60);
// A payment resource is a few kilobytes; a longer answer is not one.
inline constexpr std::size_t kMaxAnswerBytes = 1 << 20;

// Test seams with production defaults.
struct ClientOptions {
  std::string baseUrl{kDefaultBaseUrl};  // https, no query or fragment, path ending in "/"
  std::string caFile;                    // PEM file of trusted CAs; empty: the system's store
  std::chrono::milliseconds connectTimeout = kConnectTimeout;
  std::chrono::milliseconds callTimeout = kCallTimeout;
};

// The two calls the shop makes. Implementations are safe for concurrent use.
class PaymentsApi {
 public:
  virtual ~PaymentsApi() = default;
  // Creates an iDEAL payment; the result carries the new payment or the failure's text.
  virtual PaymentResult createPayment(const PaymentRequest& request) const = 0;
  // Fetches a payment by its provider id, as the provider now reports it.
  virtual PaymentResult getPayment(std::string_view id) const = 0;
};

// Talks HTTPS to the provider. Failures come back as values: the status error
// for an answer of 300 or more, the decoder's message for a body that is not a
// payment resource, the transport's text when no answer arrived. Nothing is
// logged here and nothing is retried. Idle connections are kept and reused.
// Safe for concurrent use; never replaced after start.
class Client final : public PaymentsApi {
 public:
  // Throws base::StartupError for a base address that is not as above, a token
  // that cannot be sent in a header (line breaks), or an HTTP library that
  // cannot be set up: the site does not start without its payments client.
  Client(std::string token, bool testing, ClientOptions options = {});
  ~Client() override;

  PaymentResult createPayment(const PaymentRequest& request) const override;
  PaymentResult getPayment(std::string_view id) const override;

  // The testing setting; no request depends on it.
  bool testing() const { return testing_; }

 private:
  struct Impl;
  bool testing_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mollie
