// Values a client sends must not forge or flood the site's log.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "e2e/shop_site.hpp"
#include "support/http_client.hpp"
#include "support/log_capture.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"

namespace {

// Sends the site values with line breaks, terminal escapes, a byte that is not UTF-8 and great
// length, then reads what reaches its logs. The first test posts webhook ids to a ShopSite and
// holds each log against the exact text it should end with; the second runs the site binary and
// follows its standard output and error separately. This helper encodes the raw ids of the first
// test, so a carriage return travels as %0D. It reads bytes as unsigned char because std::isalnum
// is undefined for negative values.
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
  // CR, LF, ESC and BEL must appear as visible escapes, and the id of 3000 characters as its first
  // 256 followed by three dots.
  const Case cases[] = {
      {"tr_1\r\n2026/12/20 12:00:00 Error save payment; forged",
       "tr_1\\r\\n2026/12/20 12:00:00 Error save payment; forged"},
      {"tr_\x1b]0;owned\x07", "tr_\\x1b]0;owned\\x07"},
      {std::string(3000, 'x'), std::string(256, 'x') + "..."},
  };
  for (const Case& c : cases) {
    // Made anew for each case and before the request, so the text holds this case's line alone;
    // the newline count below depends on that.
    testsupport::LogCapture capture;
    auto answer = shop.request("POST", "/preorder/webhook", "id=" + formEscape(c.id));
    std::string log = capture.text();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_NE(log.find("Error get payment from db; record not found; "), std::string::npos) << log.substr(0, 300);
    EXPECT_TRUE(log.ends_with("; " + c.shownId + "\n")) << log.substr(0, 300);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "one line";
    EXPECT_LT(log.size(), 2048u);
  }
}

// A visitor's path value reaches the statement log on standard output (the
// logged statement's values) and the log on standard error; in neither may it
// break a line, steer a terminal or put a byte that is not UTF-8.
TEST(HostileLogValues, APathValueIsEscapedInBothStreamsOnEveryRouteThatLogsIt) {
  // Already percent-encoded, as it goes into a path or a form body unchanged: %0D%0A is a line
  // break, %1B starts a terminal escape and %FF can never occur in UTF-8.
  const std::string hostile = "x%0D%0A2027-01-01%2000%3A00%3A00%20FORGED%20%1B%5B31m%FF";
  const std::string shown = "x\\r\\n2027-01-01 00:00:00 FORGED \\x1b[31m\\xff";
  struct Route {
    const char* method;
    std::string target;
    std::string body;
    bool onOutput;  // where the value shows: the statement log, else the log
  };
  const Route routes[] = {
      {"GET", "/preorder/pending/" + hostile, "", true},
      {"POST", "/preorder/retry/" + hostile, "", true},
      {"POST", "/preorder/webhook", "id=" + hostile, false},
  };
  testsupport::TempRoot root;
  root.write("templates/404.html", "<p>niet gevonden</p>");
  testsupport::Process site(testsupport::siteBinary(), {root.path}, {{"MIREL_MODE", "release"}});
  ASSERT_TRUE(testsupport::waitFor([&] { return site.out().find("Running...") != std::string::npos; }))
      << site.err();
  for (const Route& route : routes) {
    // Both streams keep growing over the routes. Without these marks, the text an earlier route
    // logged would satisfy the search for a later one.
    const std::size_t outBefore = site.out().size();
    const std::size_t errBefore = site.err().size();
    testsupport::HttpClient client(root.file("run/mirel.sock"));
    std::vector<std::pair<std::string, std::string>> headers;
    if (!route.body.empty()) headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    ASSERT_TRUE(client.request(route.method, route.target, headers, route.body)) << route.target;
    const std::string& where = route.onOutput ? "standard output" : "standard error";
    // The log text comes from another process and need not be there when the answer is, so it is
    // waited for.
    ASSERT_TRUE(testsupport::waitFor([&] {
      const std::string text = route.onOutput ? site.out() : site.err();
      return text.find(shown, route.onOutput ? outBefore : errBefore) != std::string::npos;
    })) << route.method << " " << route.target << ": not in " << where << "\n" << site.out() << site.err();
    // Both streams are searched for raw bytes, whichever one is expected to show the value.
    for (const std::string& stream : {site.out().substr(outBefore), site.err().substr(errBefore)}) {
      EXPECT_EQ(stream.find("\r\n2027-01-01"), std::string::npos) << route.target << "\n" << stream;
      EXPECT_EQ(stream.find("FORGED \x1b"), std::string::npos) << route.target;
      EXPECT_EQ(stream.find('\xff'), std::string::npos) << route.target;
    }
  }
}

}  // namespace
