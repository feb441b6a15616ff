/*
 * Builds the site's security headers for a given checkout origin and checks the content policy
 * piece by piece, then the shorter headers beside it.
 */
#include "app/internal/security_headers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names are compared with exact case and the first match wins. An absent header gives an empty
// text, so the searches for required parts fail on it.
std::string valueOf(const std::vector<web::Header>& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return {};
}

TEST(SecurityHeaders, PolicyRunsOnlyTheSitesScriptsAndSendsFormsToTheCheckout) {
  const std::vector<web::Header> headers = app::securityHeaders("https://pay.example");
  const std::string policy = valueOf(headers, "Content-Security-Policy");
  // Where a part ends in a semicolon, the directive must end there, so no further source can
  // follow unnoticed.
  const char* present[] = {
      "default-src 'self'",
      "script-src 'self';",
      "object-src 'none'",
      "base-uri 'none'",
      "form-action 'self' https://pay.example;",
      "frame-ancestors 'none'",
  };
  for (const char* part : present) EXPECT_NE(policy.find(part), std::string::npos) << part << " in " << policy;
  EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos) << policy;
  EXPECT_EQ(policy.find("\r"), std::string::npos);
  EXPECT_EQ(valueOf(headers, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(valueOf(headers, "Referrer-Policy"), "strict-origin-when-cross-origin");
  EXPECT_NE(valueOf(headers, "Permissions-Policy").find("camera=()"), std::string::npos);
  // Index 0 relies on the content policy being the first header in the list.
  EXPECT_NE(app::securityHeaders(app::kCheckoutOrigin)[0].second.find("form-action 'self' https://www.mollie.com;"),
            std::string::npos);
}

}  // namespace
