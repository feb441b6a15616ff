// The road of one purchase through the running site: landing page, summary, order,
// webhook calls, pending page, retry.
#include <gtest/gtest.h>

#include "e2e/shop_site.hpp"
#include "support/log_capture.hpp"

namespace {

using testsupport::ShopSite;

// The mail's text with quoted-printable soft line breaks joined again.
std::string joinSoftBreaks(std::string data) {
  // Each pass deletes the three characters of one break and searches again from the start until
  // none is left, so "ab=\r\ncd" becomes "abcd".
  for (std::size_t at; (at = data.find("=\r\n")) != std::string::npos;) data.erase(at, 3);
  return data;
}

// The address a buyer must be sent to for this payment. The test compares the whole Location
// header with it.
std::string checkoutOf(const std::string& paymentId) {
  return "https://checkout.test/pay/" + paymentId;
}

// One shop and one order run through the whole test, and each step relies on the rows, payment
// status and mails the earlier ones left. Moving a step changes what the later counts and pages
// should be.
TEST(PurchaseRoad, FromLandingPageToThankYou) {
  ShopSite shop;
  auto landing = shop.request("GET", "/preorder");
  ASSERT_TRUE(landing);
  EXPECT_EQ(landing->status, 200);
  EXPECT_NE(landing->body.find("Sola Mira! (cd)"), std::string::npos);
  EXPECT_NE(landing->body.find("€\u00A015,00"), std::string::npos);

  // The body decodes to product[2]=2: two copies of product 2, the CD that ShopSite enters.
  auto summary = shop.request("POST", "/preorder/bestellen", "product%5B2%5D=2");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->status, 200);
  for (const char* amount : {"€\u00A030,00", "€\u00A02,50", "€\u00A032,50"}) {
    EXPECT_NE(summary->body.find(amount), std::string::npos) << amount;
  }

  // The count is sent again here in the order form's own field, so this order does not lean on the
  // summary request before it.
  auto ordered = shop.placeOrder(2);
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->status, 302);
  EXPECT_EQ(ordered->header("Location"), checkoutOf("tr_1"));
  std::string orderId = shop.newestOrderId();
  // 36 is the length of a UUID written with hyphens. The test stops here on a wrong length, since
  // newestOrderId() gives an empty string when no order was stored and the later URLs and SQL are
  // built from the id.
  ASSERT_EQ(orderId.size(), 36u);
  // The last column is a stored empty string; a NULL would come back from query() as the text
  // "NULL".
  EXPECT_EQ(shop.query("SELECT name, email, address, postcode, city, status FROM pre_orders"),
            (std::vector<std::vector<std::string>>{
                {"Zoë de Vries", "zoe@example.nl", "Kade 1", "1011 AB", "Amsterdam", ""}}));
  // Each copy has its own row, so an order for two gives two equal rows rather than one with a
  // quantity.
  EXPECT_EQ(shop.query("SELECT product_id, pre_order_id FROM items"),
            (std::vector<std::vector<std::string>>{{"2", orderId}, {"2", orderId}}));
  // The amount is kept in cents: 2 x 1500 + 250 = 3250. The provider gets the same sum as the
  // decimal text "32.50", checked below.
  EXPECT_EQ(shop.query("SELECT mollie_payment_id, amount, status, pre_order_id FROM mollie_payments"),
            (std::vector<std::vector<std::string>>{{"tr_1", "3250", "open", orderId}}));
  // at(0) throws when the provider was never asked, which fails the test instead of reading past
  // the end.
  auto create = shop.payments().requests().at(0);
  EXPECT_EQ(create.method, "POST");
  EXPECT_NE(create.body.find("\"value\":\"32.50\""), std::string::npos) << create.body;
  // The settings name the redirect address up to /pending; the order id has to be appended to it,
  // as the pending page finds the order by it.
  EXPECT_NE(create.body.find("\"redirectUrl\":\"https://shop.example.org/preorder/pending/" + orderId),
            std::string::npos)
      << create.body;

  // The provider still reports the payment as open, so this call must be answered normally but
  // send no mail.
  auto unchanged = shop.request("POST", "/preorder/webhook", "id=tr_1");
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->status, 200);
  EXPECT_EQ(unchanged->body, "");
  EXPECT_TRUE(shop.smtp().mails().empty());
  auto pending = shop.request("GET", "/preorder/pending/" + orderId);
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->status, 200);
  EXPECT_NE(pending->body.find("/preorder/retry/" + orderId), std::string::npos);

  // Only the fake provider's record changes here. The webhook body carries nothing but the payment
  // id, so the site can learn of "paid" only by asking the provider.
  shop.payments().setStatus("tr_1", "paid");
  auto paid = shop.request("POST", "/preorder/webhook", "id=tr_1");
  ASSERT_TRUE(paid);
  EXPECT_EQ(paid->status, 200);
  // The mail is counted right after the answer, without polling, so the webhook has to hold its
  // answer until the mail is out. The assertion also guards front() against an empty list.
  ASSERT_EQ(shop.smtp().mails().size(), 1u);
  auto mail = shop.smtp().mails().front();
  // The admin gets a copy through the envelope alone: the address is among the recipients, while
  // the check below wants no Bcc in the text the buyer can read.
  EXPECT_EQ(mail.recipients, (std::vector<std::string>{"zoe@example.nl", "admin@example.org"}));
  EXPECT_EQ(mail.data.find("Bcc"), std::string::npos);
  EXPECT_NE(mail.data.find("Subject: Mirel Dassveld bestelling | Mirel speelt kambrel\r\n"),
            std::string::npos);
  // Quoted-printable lines are short, so a soft break may fall inside the 36 characters of the id.
  // Without joining, the search could miss it.
  EXPECT_NE(joinSoftBreaks(mail.data).find(orderId), std::string::npos) << mail.data;
  EXPECT_EQ(shop.query("SELECT status FROM mollie_payments"),
            (std::vector<std::vector<std::string>>{{"paid"}}));

  // A webhook may be called more than once for the same payment. The second call is answered like
  // the first, but the mail count stays at one.
  auto repeated = shop.request("POST", "/preorder/webhook", "id=tr_1");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(repeated->status, 200);
  EXPECT_EQ(shop.smtp().mails().size(), 1u);

  // The address that showed a retry link before now redirects, because the order's payment is
  // stored as paid.
  auto back = shop.request("GET", "/preorder/pending/" + orderId);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->status, 302);
  EXPECT_EQ(back->header("Location"), "/preorder/bedankt");
  auto thanks = shop.request("GET", "/preorder/bedankt?from=mail");
  ASSERT_TRUE(thanks);
  EXPECT_EQ(thanks->status, 200);

  // A newer attempt that is not paid hides the paid one on the pending page.
  shop.execute("INSERT INTO mollie_payments (created_at, updated_at, mollie_payment_id, amount, "
               "status, pre_order_id) VALUES ('2200-01-01 00:00:00.000000000+00:00', "
               "'2200-01-01 00:00:00.000000000+00:00', 'tr_hand', 3250, 'open', '" +
               orderId + "')");
  // The year 2200 makes the inserted row the newest attempt whatever the real date is. The same
  // address that gave 302 above now gives 200.
  auto newerOpen = shop.request("GET", "/preorder/pending/" + orderId);
  ASSERT_TRUE(newerOpen);
  EXPECT_EQ(newerOpen->status, 200) << "a newer open attempt hides the paid one";
}

TEST(PurchaseRoad, ProviderRefusalAnswers500WithARetryAndKeepsTheOrderWithoutPayment) {
  ShopSite shop;
  // Queued before the order is placed, so that it is the answer to the request that creates the
  // payment.
  shop.payments().queueAnswer(standins::ScriptedAnswer::reply(422, "Unprocessable Entity", "{}"));
  testsupport::LogCapture capture;
  auto ordered = shop.placeOrder(1);
  std::string log = capture.text();
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->status, 500);
  // The id in the form's action comes from the database, which shows that the order was stored
  // although the answer is a 500.
  EXPECT_NE(ordered->body.find("action=\"/preorder/retry/" + shop.newestOrderId() + "\""),
            std::string::npos)
      << ordered->body;
  EXPECT_NE(log.find("[err] createMolliePayment: response failed with status 422"), std::string::npos)
      << log;
  // The item stays and no payment row is written, so a retry can start from the stored order
  // without the buyer filling in the form again.
  EXPECT_EQ(shop.query("SELECT count(*) FROM items"), (std::vector<std::vector<std::string>>{{"1"}}));
  EXPECT_TRUE(shop.query("SELECT id FROM mollie_payments").empty());
}

TEST(PurchaseRoad, OrderWhoseItemsCannotBeStoredAsksNoPayment) {
  ShopSite shop;
  // Makes the order fail halfway: pre_orders can still take a row, but its items have nowhere to
  // go.
  shop.execute("DROP TABLE items");
  testsupport::LogCapture capture;
  auto ordered = shop.placeOrder(2);
  std::string log = capture.text();
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->status, 500);
  EXPECT_NE(log.find("Error create preorder; no such table: items; "), std::string::npos) << log;
  EXPECT_TRUE(shop.query("SELECT id FROM pre_orders").empty()) << "stored whole or not at all";
  // Payment may be asked only after the order is stored; otherwise a buyer could pay for an order
  // the shop does not have.
  EXPECT_TRUE(shop.payments().requests().empty());
}

TEST(PurchaseRoad, SoftDeletedProductIsNotForSale) {
  ShopSite shop;
  // The row is still there with only deleted_at filled, so the page must leave the product out by
  // that column and still answer 200.
  shop.execute("UPDATE products SET deleted_at = '2026-01-02 00:00:00.000000000+00:00'");
  auto landing = shop.request("GET", "/preorder");
  ASSERT_TRUE(landing);
  EXPECT_EQ(landing->status, 200);
  EXPECT_EQ(landing->body.find("Sola Mira! (cd)"), std::string::npos);
  auto summary = shop.request("POST", "/preorder/bestellen", "product%5B2%5D=3");
  ASSERT_TRUE(summary);
  EXPECT_NE(summary->body.find("€\u00A02,50"), std::string::npos) << "price 0: shipping alone";
}

TEST(PurchaseRoad, ProductThatCannotBeReadClosesTheShopInsteadOfShowingNothingForSale) {
  ShopSite shop;
  // A failed read must differ from a product that is merely gone: the soft-deleted case answers
  // 200, this one 500.
  shop.execute("DROP TABLE products");
  testsupport::LogCapture capture;
  auto landing = shop.request("GET", "/preorder");
  auto summary = shop.request("POST", "/preorder/bestellen", "product%5B2%5D=3");
  std::string log = capture.text();
  for (const auto& answer : {landing, summary}) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_NE(answer->body.find("De bestelpagina is even niet beschikbaar"), std::string::npos)
        << answer->body;
    // No order exists at this point, so the error page must not offer a retry.
    EXPECT_EQ(answer->body.find("/preorder/retry/"), std::string::npos);
  }
  // The second search starts one character after the first hit and so finds only another
  // occurrence. Two failed requests must leave two log entries.
  std::size_t first = log.find("Error load product; no such table: products");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("Error load product; no such table: products", first + 1), std::string::npos)
      << "the summary logs its own failure: " << log;
}

TEST(PurchaseRoad, RetryAndPendingForUnknownOrders) {
  ShopSite shop;
  ASSERT_EQ(shop.placeOrder(1)->status, 302);
  std::string upper = shop.newestOrderId();
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The first id is well formed but belongs to no order. The second is a stored id in capitals, so
  // the lookup must tell upper from lower case.
  for (const std::string& id : {std::string("0f8fad5b-d9cb-469f-a165-70867728950e"), upper}) {
    auto retry = shop.request("POST", "/preorder/retry/" + id);
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->status, 500) << id;
    // Nothing to retry: the page leads back to the order form.
    EXPECT_EQ(retry->body.find("/preorder/retry/"), std::string::npos) << id;
    EXPECT_NE(retry->body.find("href=\"/preorder\""), std::string::npos) << id;
    auto pending = shop.request("GET", "/preorder/pending/" + id);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->status, 404) << id;
  }
}

}  // namespace
