#include "app/internal/security_headers.hpp"

#include <fmt/format.h>

namespace app {

std::vector<web::Header> securityHeaders(std::string_view checkoutOrigin) {
  // Scripts only from the site's own files: the pages have no inline script (a
  // JSON-LD data block is not run, so the policy does not touch it). The pages'
  // one style block is inline; styles cannot run code. A form's redirect to an
  // origin not under form-action is refused by the browser, hence the checkout.
  std::string policy = fmt::format(
      "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
      "font-src 'self'; connect-src 'self'; object-src 'none'; base-uri 'none'; form-action 'self' {}; "
      "frame-ancestors 'none'",
      checkoutOrigin);
  return {
      {"Content-Security-Policy", std::move(policy)},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "strict-origin-when-cross-origin"},
      // For browsers older than frame-ancestors.
      {"X-Frame-Options", "DENY"},
      {"Permissions-Policy",
       "accelerometer=(), camera=(), geolocation=(), gyroscope=(), magnetometer=(), microphone=(), "
       "payment=(), usb=()"},
  };
}

}  // namespace app
