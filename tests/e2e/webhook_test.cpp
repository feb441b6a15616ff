// The payment webhook: what it stores, when it mails, and how it fails.
#include <gtest/gtest.h>

#include "e2e/shop_site.hpp"
#include "support/http_client.hpp"
#include "support/log_capture.hpp"
#include "support/process.hpp"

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

// Anyone can post to the webhook: an id that is not one of ours costs no call to
// the provider, whose quota the site would spend.
TEST(Webhook, IdsNotOursAreLoggedAndAnswered500WithoutAskingTheProvider) {
  ShopSite shop;
  ASSERT_EQ(shop.placeOrder(1)->status, 302);
  shop.payments().setStatus("tr_other", "paid");  // known to the provider, not to the shop
  struct Case {
    const char* body;
    const char* logged;
  };
  const Case cases[] = {
      {"", "Error get payment from db; record not found; \n"},
      {"id=tr_404", "Error get payment from db; record not found; tr_404\n"},
      {"id=tr_other", "Error get payment from db; record not found; tr_other\n"},
  };
  const std::size_t providerCalls = shop.payments().requests().size();
  for (const Case& c : cases) {
    testsupport::LogCapture capture;
    auto answer = shop.request("POST", "/preorder/webhook", c.body);
    std::string log = capture.text();
    ASSERT_TRUE(answer) << c.body;
    EXPECT_EQ(answer->status, 500) << c.body;
    EXPECT_EQ(answer->body, "") << c.body;
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.body << "\n" << log;
  }
  EXPECT_EQ(shop.payments().requests().size(), providerCalls);
  EXPECT_TRUE(shop.smtp().mails().empty());
}

// The provider's call carries one id: a body much longer is refused unread.
TEST(Webhook, ABodyOverItsLimitIsRefusedBeforeItIsRead) {
  ShopSite shop;
  testsupport::HttpClient client(shop.socketPath());
  ASSERT_TRUE(client.sendRaw("POST /preorder/webhook HTTP/1.1\r\nHost: x\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\n"
                             "Content-Length: 67108864\r\n\r\nid=tr_1"));
  auto answer = client.readAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 413);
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

// Whatever the mail server does, the webhook ends within its wait: the paid
// change and the owed mail are stored first; the attempt goes on behind it, and
// the provider's repeat meanwhile starts no second attempt at the same mail.
TEST(Webhook, AHangingMailServerHoldsTheWebhookOnlyForItsWait) {
  struct Hang {
    const char* name;
    standins::SmtpOptions smtp;
  };
  standins::SmtpOptions neverGreets;
  neverGreets.silent = true;
  standins::SmtpOptions hangsAfterData;
  hangsAfterData.silentAfterData = true;
  for (const Hang& hang : {Hang{"never greets", neverGreets}, Hang{"hangs after DATA", hangsAfterData}}) {
    testsupport::ShopSiteOptions options;
    options.requestMailWait = std::chrono::milliseconds(300);
    ShopSite shop(hang.smtp, options);
    ASSERT_EQ(shop.placeOrder(1)->status, 302);
    shop.payments().setStatus("tr_1", "paid");
    testsupport::LogCapture capture;
    const auto start = std::chrono::steady_clock::now();
    auto abandoned = shop.request("POST", "/preorder/webhook", "id=tr_1");
    const auto took = std::chrono::steady_clock::now() - start;
    RecordProperty(std::string("webhook ms, ") + hang.name,
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    EXPECT_FALSE(abandoned) << hang.name << ": the provider sees a failed call and repeats it";
    EXPECT_NE(capture.text().find("has not gone out while the webhook waited"), std::string::npos)
        << hang.name << "\n" << capture.text();
    EXPECT_EQ(shop.query("SELECT status FROM mollie_payments"), (std::vector<std::vector<std::string>>{{"paid"}}));
    EXPECT_EQ(shop.query("SELECT attempts, sent_at FROM confirmation_mails"),
              (std::vector<std::vector<std::string>>{{"1", "NULL"}}));

    auto repeated = shop.request("POST", "/preorder/webhook", "id=tr_1");
    ASSERT_TRUE(repeated) << hang.name;
    EXPECT_EQ(repeated->status, 200) << hang.name;
    EXPECT_EQ(shop.smtp().sessions().size(), 1u) << hang.name << ": one attempt at a time";

    // The attempt ends with the server and records its failure for the retry.
    shop.endMailServer();
    EXPECT_TRUE(testsupport::waitFor([&] {
      return shop.query("SELECT last_error <> '' FROM confirmation_mails") ==
             std::vector<std::vector<std::string>>{{"1"}};
    })) << hang.name;
  }
}

}  // namespace
