#pragma once
// The headers every answer of the site carries, so that they hold behind any
// proxy: a content security policy that lets the pages run only the site's own
// scripts and send forms only to the site and the payment provider's checkout,
// no framing, no type sniffing, a referrer kept to the origin across sites, and
// the browser features the site never uses turned off.
#include <string>
#include <string_view>
#include <vector>

#include "web/context.hpp"

namespace app {

// The payment provider's checkout, where the order form's answer sends the buyer.
inline constexpr std::string_view kCheckoutOrigin = "https://www.mollie.com";

// The policy for a site whose forms may also lead to `checkoutOrigin`.
std::vector<web::Header> securityHeaders(std::string_view checkoutOrigin);

}  // namespace app
