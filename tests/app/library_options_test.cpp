#include "app/internal/library_options.hpp"

#include <gtest/gtest.h>

namespace {

// The values differ from each other, so two swapped fields can't both match. A new setting needs a
// value of its own here.
app::Config everySettingDistinct() {
  app::Config c;
  c.MollieToken = "test_token";
  c.MollieWebhook = "https://shop.example.org/preorder/webhook";
  c.MollieRedirectURL = "https://shop.example.org/preorder/pending";
  c.MailServer = "smtp.example.org";
  c.MailPort = 465;
  c.MailUser = "shop";
  c.MailPass = "s3cret";
  c.FromAddr = "Shop <shop@example.org>";
  c.BCC = "admin@example.org";
  return c;
}

// A slip here sends buyers to the wrong address or mails with the wrong account.
TEST(ShopOptions, EverySettingReachesTheFieldThatUsesIt) {
  // Port 2525 differs from the configured 465, so mixing up connectPort and port would show.
  const app::MailOptions seam{.caFile = "/tmp/ca.pem", .connectAddress = "127.0.0.1", .connectPort = 2525};
  const preorder::ShopOptions shop = app::shopOptions(everySettingDistinct(), seam);
  EXPECT_EQ(shop.payment.redirectUrl, "https://shop.example.org/preorder/pending");
  EXPECT_EQ(shop.payment.webhookUrl, "https://shop.example.org/preorder/webhook");
  EXPECT_EQ(shop.mail.from, "Shop <shop@example.org>");
  EXPECT_EQ(shop.mail.bcc, "admin@example.org");
  const mail::SmtpSettings& smtp = shop.mail.smtp;
  EXPECT_EQ(smtp.host, "smtp.example.org");
  EXPECT_EQ(smtp.port, 465);
  EXPECT_EQ(smtp.user, "shop");
  EXPECT_EQ(smtp.password, "s3cret");
  EXPECT_EQ(smtp.caFile, "/tmp/ca.pem");
  EXPECT_EQ(smtp.connectAddress, "127.0.0.1");
  EXPECT_EQ(smtp.connectPort, 2525);
}

// A configured number that is no port reaches the mail client as it is, never
// wrapped round to one that is.
TEST(SmtpSettings, PortsArePassedAsConfigured) {
  for (std::int64_t configured : {std::int64_t{25}, std::int64_t{65536 + 25}, std::int64_t{-1}, INT64_MIN}) {
    app::Config config;
    config.MailPort = configured;
    EXPECT_EQ(app::smtpSettings(config, {}).port, configured);
  }
}

}  // namespace
