#pragma once
// What the demo's stand-ins share: the payments API and the mail server, whose
// books the checkout and mail pages read and change, and the addresses they
// hand out. Both are safe for concurrent use; the addresses are fixed once the
// stand-ins listen and only read afterwards.
#include <string>

#include "standins/payments_api.hpp"
#include "standins/smtp_server.hpp"

namespace standins {

// The token the demo site's settings name and its payments API expects.
inline constexpr const char* kDemoToken = "test_demo_token";

struct Addresses {
  std::string api;       // "https://127.0.0.1:<port>/"
  std::string checkout;  // "http://127.0.0.1:<port>/"
  unsigned short smtpPort = 0;
};

struct World {
  PaymentsApi& payments;
  SmtpServer& mails;
  Addresses addresses;
  std::string caFile;  // the CA an https webhook address must be signed by
};

}  // namespace standins
