/*
 * Turns YAML settings text into app::Config values and checks which key fills which field, which
 * scalar forms are accepted, what is refused and how the errors read. Accepted text goes through
 * parsed(), which reports a failed result as a test failure, while tests of refused text call
 * parseConfig and look at ok() and error(). The last test uses loadConfig on paths under a
 * temporary root, because there a failure arrives as a thrown base::StartupError instead of a
 * result.
 */
#include "app/config_file.hpp"

#include <gtest/gtest.h>

#include "base/output.hpp"
#include "support/temp_root.hpp"

namespace {

// Uses EXPECT, since a fatal ASSERT cannot stand in a function that returns a value. After a
// failed parse the caller goes on with a default Config, so later mismatches may only follow from
// the first.
app::Config parsed(const char* text) {
  auto result = app::parseConfig(text);
  EXPECT_TRUE(result.ok()) << text << " -> " << result.error();
  return result.valueOr(app::Config{});
}

TEST(ParseConfig, FillsEveryFieldFromItsKey) {
  app::Config c = parsed(
      "mollie_token: test_abc\nmollie_testing: true\nmollie_webhook: https://x/wh\n"
      "mollie_redirect_url: https://x/preorder/pending\nmail_server: smtp.example.org\n"
      "mail_port: 465\nmail_user: shop\nmail_pass: 's3cr:t'\nfrom_addr: Shop <shop@x.nl>\n"
      "bcc: admin@x.nl\nunknown_key: [1, 2]\n");
  EXPECT_EQ(c.MollieToken, "test_abc");
  EXPECT_TRUE(c.MollieTesting);
  EXPECT_EQ(c.MollieWebhook, "https://x/wh");
  EXPECT_EQ(c.MollieRedirectURL, "https://x/preorder/pending");
  EXPECT_EQ(c.MailServer, "smtp.example.org");
  EXPECT_EQ(c.MailPort, 465);
  EXPECT_EQ(c.MailUser, "shop");
  EXPECT_EQ(c.MailPass, "s3cr:t");
  EXPECT_EQ(c.FromAddr, "Shop <shop@x.nl>");
  EXPECT_EQ(c.BCC, "admin@x.nl");
}

TEST(ParseConfig, EmptyNullMissingAndScalarForms) {
  for (const char* text : {"", "# only a comment\n", "~\n", "mail_port: ~\nmollie_token:\n"}) {
    app::Config c = parsed(text);
    EXPECT_EQ(c.MailPort, 0) << text;
    EXPECT_EQ(c.MollieToken, "") << text;
    EXPECT_FALSE(c.MollieTesting) << text;
  }
  app::Config c = parsed("mollie_token: 0123\nmail_user: true\nmail_port: -25\nmollie_testing: False\n");
  EXPECT_EQ(c.MollieToken, "0123");  // a number stays its digits
  EXPECT_EQ(c.MailUser, "true");
  EXPECT_EQ(c.MailPort, -25);
  EXPECT_EQ(parsed("mail_port: 0x1F\n").MailPort, 31);
  EXPECT_EQ(parsed("").PageMaxAge, 60) << "the default lifetime";
  EXPECT_EQ(parsed("page_max_age: 0\n").PageMaxAge, 0);
  EXPECT_EQ(parsed("page_max_age: 300\n").PageMaxAge, 300);
}

TEST(ParseConfig, RefusesWrongKindsAndBadYaml) {
  // Quotes decide the kind: '465' and 'true' are texts, refused where the bare forms would fit.
  // The port of twenty nines is beyond 64 bits. A negative number is refused for page_max_age
  // only; mail_port took -25 above.
  const char* refused[] = {
      "mail_port: abc\n",
      "mail_port: '465'\n",
      "mail_port: 4.5\n",
      "mail_port: 99999999999999999999\n",
      "mollie_testing: yes-please\n",
      "mollie_testing: 'true'\n",
      "mail_server: [a, b]\n",
      "mail_user: {a: b}\n",
      "- a list\n- at the top\n",
      "just text\n",
      "mail_port: [\n",
      "page_max_age: -1\n",
      "page_max_age: a minute\n",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(app::parseConfig(text).ok()) << text;
  }
}

TEST(ParseConfig, SyntaxFaultsNameTheLineTheyAreOn) {
  const std::pair<const char*, const char*> cases[] = {
      // Without a blank after the colon the text runs on; the parser notices a line late.
      {"mail_server: x\nmail_port:587\nbcc: a@b.nl\n",
       "line 2, column 11: a blank must follow the colon after \"mail_port\""},
      {"mail_server: x\nmail_port: [587,\nbcc: a@b.nl\n", "line 4, column 1: "},
  };
  for (const auto& [text, reason] : cases) {
    const auto parsed = app::parseConfig(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error().rfind(reason, 0), 0u) << parsed.error();
  }
}

// Every key the settings checks call known is one parseConfig reads.
TEST(ConfigKeys, EachKeyFillsItsField) {
  // The value 1 fits text and number fields alike; only the switch needs true. Each text holds one
  // key, so a single filled field proves the key was read. That works only while no field tested
  // here has 1 or true as its default.
  for (std::string_view key : app::configKeys()) {
    const std::string text = std::string(key) + (key == "mollie_testing" ? ": true\n" : ": 1\n");
    const auto parsed = app::parseConfig(text);
    ASSERT_TRUE(parsed.ok()) << text;
    const app::Config& c = parsed.value();
    const bool filled = c.MollieToken == "1" || c.MollieTesting || c.MollieWebhook == "1" ||
                        c.MollieRedirectURL == "1" || c.MailServer == "1" || c.MailPort == 1 ||
                        c.MailUser == "1" || c.MailPass == "1" || c.FromAddr == "1" || c.BCC == "1" ||
                        c.SiteURL == "1" || c.ArtistName == "1" || c.TourTitle == "1" ||
                        c.RequestHeadTimeout == 1 || c.IdleTimeout == 1 || c.RequestHeadMemory == 1 ||
                        c.PageMaxAge == 1;
    EXPECT_TRUE(filled) << key;
  }
}

TEST(LoadConfig, MessagesNameThePath) {
  testsupport::TempRoot root;
  std::string path = root.file("data/config/config.yaml");
  root.write("data/config/config.yaml", "mail_port: abc\n");
  try {
    app::loadConfig(path);
    FAIL() << "parsed a bad settings file";
  } catch (const base::StartupError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Can't parse config file at " + path + "; ", 0), 0u)
        << e.what();
  }
  std::string missing = root.file("nothing.yaml");
  try {
    app::loadConfig(missing);
    FAIL() << "read a missing settings file";
  } catch (const base::StartupError& e) {
    // A missing file has a fixed message, so it is compared whole; for the bad file above only the
    // start is, as the parser's reason follows it.
    EXPECT_EQ(std::string(e.what()), "Can't open config file at " + missing + "; open " + missing +
                                         ": no such file or directory");
  }
}

}  // namespace
