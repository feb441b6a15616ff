#pragma once
// The process's entry point: the start sequence, serving, and the orderly stop.
#include <string>

#include "app/internal/library_options.hpp"
#include "app/internal/security_headers.hpp"
#include "base/time_format.hpp"
#include "mollie/client.hpp"
#include "preorder/confirmation_retry.hpp"

namespace app {

// The seams that tests and the demo set: where the outside world is. Production
// uses the defaults; no setting or environment variable changes them.
struct StartOptions {
  const base::Clock* clock = &base::systemClock();
  mollie::ClientOptions payments;  // the provider's public API
  MailOptions mail;                // the configured SMTP server, the system's roots
  preorder::RetryOptions retry;    // how long the mail retry loop waits at most
  // The origin of the provider's checkout page, to which the order forms may lead.
  std::string checkoutOrigin{kCheckoutOrigin};
};

// Runs the site on the root folder named by argv[1] (default "/var/www/mirelnew")
// until an interrupt. Returns the exit status: 0 after the orderly stop, 2 after
// a failed start. Content faults while serving are logged and never end it.
int run(int argc, char** argv, const StartOptions& options = {});

}  // namespace app
