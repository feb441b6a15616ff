/*
 * Feeds configuration texts to tools::checkSettingsMeaning and compares the findings it reports.
 * The good text must give none, and copies of it with one slip each must give the expected lines.
 * A text is parsed first, then handed to the check both raw and parsed, and the report is turned
 * into printable lines. Those lines are compared in order, so the tests also fix the line number
 * and the severity that a user sees.
 */
#include "tools/internal/checks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/config_file.hpp"

namespace {

using ::testing::HasSubstr;

// Settings that pass every check; each case changes one line of them.
constexpr char kGood[] =
    "mollie_token: test_abc\n"
    "mollie_webhook: https://www.example.org/preorder/webhook\n"
    "mollie_redirect_url: https://www.example.org/preorder/pending\n"
    "mail_server: smtp.example.org\n"
    "mail_port: 587\n"
    "site_url: https://www.example.org\n"
    "artist_name: Mirel Dassveld\n"
    "from_addr: Mirel Dassveld <bestellingen@example.org>\n"
    "bcc: admin@example.org\n";

// A text that does not parse fails the test and gives an empty list, because value() may only be
// read after a successful parse. The recorded failure keeps that empty list from passing as
// "nothing found".
std::vector<std::string> findingsOf(const std::string& text) {
  const auto parsed = app::parseConfig(text);
  EXPECT_TRUE(parsed.ok()) << text;
  if (!parsed) return {};
  tools::Report report;
  tools::checkSettingsMeaning("config.yaml", text, parsed.value(), report);
  std::vector<std::string> lines;
  for (const tools::Finding& finding : report.findings()) lines.push_back(tools::findingLine(finding));
  return lines;
}

// Changes the first occurrence only. `from` must occur in `text`: otherwise find gives npos and
// replace throws std::out_of_range, so a slip that no longer matches kGood cannot pass unnoticed.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

struct SettingsSlip {
  std::string from;  // a line of kGood ...
  std::string to;    // ... written like this
  // Parts of the expected lines, in the order of the report.
  std::vector<std::string> findings;
};

TEST(SettingsMeaning, EachSlipIsNamedAtItsLine) {
  // Without this baseline, a finding caused by kGood itself would turn up in the cases below and
  // look like the result of their slips.
  EXPECT_THAT(findingsOf(kGood), ::testing::IsEmpty());
  const SettingsSlip slips[] = {
      {"mollie_token:", "mollie_tokn:",
       {"config.yaml:1: warning: unknown setting mollie_tokn; did you mean mollie_token?",
        "config.yaml: problem: mollie_token: empty"}},
      {"mollie_token: test_abc", "mollie_token: \"\"", {"config.yaml:1: problem: mollie_token: empty"}},
      {"mollie_token: test_abc", "mollie_token: abc", {"config.yaml:1: warning: mollie_token: does not begin"}},
      {"https://www.example.org/preorder/webhook", "http://www.example.org/preorder/webhook",
       {"config.yaml:2: problem: mollie_webhook: \"http://www.example.org/preorder/webhook\" is not an https"}},
      {"/preorder/pending", "/preorder/pending/", {"config.yaml:3: problem: mollie_redirect_url: \"https://www.example.org/preorder/pending/\" ends in \"/\""}},
      {"bcc: admin@example.org", "bcc:admin@example.org",  // on the last line YAML still parses
       {"config.yaml:9: problem: \"bcc:admin@example.org\" has no blank after the colon",
        "config.yaml: problem: bcc: \"\" is not a bare address"}},
      {"from_addr: Mirel Dassveld <bestellingen@example.org>", "from_addr: Mirel Dassveld",
       {"config.yaml:8: problem: from_addr: \"Mirel Dassveld\" is not an address"}},
      {"bcc: admin@example.org", "bcc: Beheer <admin@example.org>",
       {"config.yaml:9: problem: bcc: \"Beheer <admin@example.org>\" is not a bare address"}},
      {"bcc: admin@example.org", "bcc:", {"config.yaml:9: problem: bcc: \"\" is not a bare address"}},
      {"mail_server: smtp.example.org", "mail_server: ''", {"config.yaml:4: problem: mail_server: empty"}},
      {"mail_port: 587", "mail_port: 587\nshop_colour: red", {"config.yaml:6: warning: unknown setting shop_colour; the server ignores it"}},
      {"site_url: https://www.example.org", "site_url: \"\"", {"config.yaml:6: warning: site_url: not set"}},
      {"site_url: https://www.example.org", "site_url: www.example.org",
       {"config.yaml:6: problem: site_url: \"www.example.org\" is not a web address"}},
      {"site_url: https://www.example.org", "site_url: https://",
       {"config.yaml:6: problem: site_url: \"https://\" is not a web address"}},
      {"site_url: https://www.example.org", "site_url: https://www.example.org/#top",
       {"config.yaml:6: problem: site_url: \"https://www.example.org/#top\" is not a web address"}},
      {"site_url: https://www.example.org", "site_url: https://www.example.org/",
       {"config.yaml:6: warning: site_url: \"https://www.example.org/\" ends in \"/\""}},
      {"site_url: https://www.example.org", "site_url: http://www.example.org",
       {"config.yaml:6: warning: site_url: \"http://www.example.org\" is not an https address"}},
      {"artist_name: Mirel Dassveld", "artist_name:", {"config.yaml:7: warning: artist_name: not set"}},
  };
  for (const SettingsSlip& slip : slips) {
    const std::string text = replaced(kGood, slip.from, slip.to);
    const std::vector<std::string> found = findingsOf(text);
    // Fatal, because the loop below uses the same index for both lists. It also catches extra
    // findings, which a comparison of the expected ones alone would miss.
    ASSERT_EQ(found.size(), slip.findings.size()) << text << testing::PrintToString(found);
    for (std::size_t i = 0; i < found.size(); ++i) {
      // A substring is enough, so an entry may stop before the end of the message, as "does not
      // begin" does.
      EXPECT_THAT(found[i], HasSubstr(slip.findings[i])) << text;
    }
  }
}

}  // namespace
