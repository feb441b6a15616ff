// The payment webhook: what it stores, when it mails, and how it fails.
#include <gtest/gtest.h>

#include "e2e/shop_site.hpp"
#include "support/log_capture.hpp"

namespace {

using testsupport::ShopSite;

TEST(Webhook, ChangeToAnotherStatusIsStoredWithoutMail) {
  ShopSite shop;
  ASSERT_EQ(shop.placeOrder(1)->status, 302);
  // Kept to show that a status change also touches the order, although the status itself is in the
  // payments table.
  std::string before = shop.query("SELECT updated_at FROM pre_orders")[0][0];
  // tr_1 is the id the fake provider gives to the first payment of a new shop.
  shop.payments().setStatus("tr_1", "expired");
  auto answer = shop.request("POST", "/preorder/webhook", "id=tr_1");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(shop.query("SELECT status FROM mollie_payments"),
            (std::vector<std::vector<std::string>>{{"expired"}}));
  EXPECT_NE(shop.query("SELECT updated_at FROM pre_orders")[0][0], before);
  EXPECT_TRUE(shop.smtp().mails().empty());
}

TEST(Webhook, UnknownIdsAreLoggedAndAnswered500) {
  ShopSite shop;
  ASSERT_EQ(shop.placeOrder(1)->status, 302);
  shop.payments().setStatus("tr_other", "paid");  // known to the provider, not to the shop
  struct Case {
    const char* body;
    const char* logged;
  };
  // The first two ids fail at the provider and the third only at the database, which shows that
  // the provider is asked first. An empty body is handled as an id the provider does not know.
  const Case cases[] = {
      {"", "Error get payment from mollie; response failed with status 404"},
      {"id=tr_404", "Error get payment from mollie; response failed with status 404"},
      {"id=tr_other", "Error get payment from db; record not found; tr_other"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so a message from an earlier one cannot satisfy the check.
    testsupport::LogCapture capture;
    auto answer = shop.request("POST", "/preorder/webhook", c.body);
    std::string log = capture.text();
    ASSERT_TRUE(answer) << c.body;
    EXPECT_EQ(answer->status, 500) << c.body;
    EXPECT_EQ(answer->body, "") << c.body;
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.body << "\n" << log;
  }
  EXPECT_TRUE(shop.smtp().mails().empty());
}

TEST(Webhook, IdInTheQueryStringCounts) {
  ShopSite shop;
  ASSERT_EQ(shop.placeOrder(1)->status, 302);
  shop.payments().setStatus("tr_1", "paid");
  // The body is a valid form without an id, so the one in the address has to be used.
  auto answer = shop.request("POST", "/preorder/webhook?id=tr_1", "other=1");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(shop.smtp().mails().size(), 1u);
}

TEST(Webhook, FailingMailClosesTheConnectionAfterStoringPaid) {
  standins::SmtpOptions refusing;
  // The server turns down the recipient, so the mail fails after the connection to it has been
  // made.
  refusing.refusals[standins::SmtpStep::kRcptTo] = "550 no such user";
  ShopSite shop(refusing);
  ASSERT_EQ(shop.placeOrder(1)->status, 302);
  shop.payments().setStatus("tr_1", "paid");
  testsupport::LogCapture capture;
  auto abandoned = shop.request("POST", "/preorder/webhook", "id=tr_1");
  std::string log = capture.text();
  EXPECT_FALSE(abandoned) << "the connection closes with no answer";
  EXPECT_NE(log.find("http: panic serving"), std::string::npos) << log;
  EXPECT_NE(log.find("mail number 1 could not be sent"), std::string::npos) << log;
  // Paid is stored although the request broke off, so the status is written before the mail's
  // failure ends the request.
  EXPECT_EQ(shop.query("SELECT status FROM mollie_payments"),
            (std::vector<std::vector<std::string>>{{"paid"}}));
  auto repeated = shop.request("POST", "/preorder/webhook", "id=tr_1");
  ASSERT_TRUE(repeated);
  // The mail server still refuses, yet this call gets its 200: the payment was already paid, so
  // the failure does not repeat.
  EXPECT_EQ(repeated->status, 200);
  EXPECT_TRUE(shop.smtp().mails().empty());
}

}  // namespace
