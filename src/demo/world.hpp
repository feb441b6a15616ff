#pragma once
// What the stand-ins share: their books and the addresses they hand out.
// The books are safe for concurrent use; the addresses are fixed once the
// stand-ins listen and only read afterwards.
#include <atomic>
#include <string>

#include "demo/mail_box.hpp"
#include "demo/payment_book.hpp"

namespace demo {

// The token the site's settings name and the payments API stand-in expects.
inline constexpr const char* kDemoToken = "test_demo_token";

struct Addresses {
  std::string api;       // "https://127.0.0.1:<port>/"
  std::string checkout;  // "http://127.0.0.1:<port>/"
  unsigned short smtpPort = 0;
};

struct World {
  PaymentBook payments;
  MailBox mails;
  Addresses addresses;
  // Set from the outage page: the next payment the site asks for is refused,
  // as by a provider that is down, so that the shop's failure page can be seen.
  std::atomic<bool> refuseNextPayment{false};
};

}  // namespace demo
