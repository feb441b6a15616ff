// Values a client sends must not forge or flood the site's log.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "e2e/shop_site.hpp"
#include "support/log_capture.hpp"

namespace {

// Percent-encodes each byte that is not a letter or digit, so control characters reach the site
// intact: a carriage return becomes %0D. The unsigned char keeps bytes above 127 valid for isalnum
// and two digits long in hex.
std::string formEscape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

TEST(HostileLogValues, WebhookIdsCannotForgeLinesOrFloodTheLog) {
  testsupport::ShopSite shop;
  struct Case {
    std::string id;
    std::string shownId;
  };
  // Control characters must show up as visible escapes, and the id of 5 MiB must be cut to 256
  // characters plus "...".
  const Case cases[] = {
      {"tr_1\r\n2026/12/20 12:00:00 Error save payment; forged",
       "tr_1\\r\\n2026/12/20 12:00:00 Error save payment; forged"},
      {"tr_\x1b]0;owned\x07", "tr_\\x1b]0;owned\\x07"},
      {std::string(5u << 20, 'x'), std::string(256, 'x') + "..."},
  };
  for (const Case& c : cases) {
    testsupport::LogCapture capture;
    auto answer = shop.request("POST", "/preorder/webhook", "id=" + formEscape(c.id));
    std::string log = capture.text();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_NE(log.find("Error get payment from mollie; "), std::string::npos) << log.substr(0, 300);
    EXPECT_TRUE(log.ends_with("; " + c.shownId + "\n")) << log.substr(0, 300);
    // A line break that got through from the first id would raise this count to two or more.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "one line";
    EXPECT_LT(log.size(), 2048u);
  }
}

}  // namespace
