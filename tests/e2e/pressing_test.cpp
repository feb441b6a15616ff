// A limited pressing on the whole site: stock, sold out, one payment per
// attempt, the receipt and the confirmation mail as a mail reader sees it.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "e2e/shop_site.hpp"
#include "support/log_capture.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"

namespace {

using testsupport::HttpAnswer;
using testsupport::ShopSite;

// Plays buyers' orders through the shop and checks each step against the page, the database and
// the requests that reached the payment provider. Each scenario builds its own ShopSite, so
// payment ids start again at tr_1 and order numbers at 1. A payment changes state in two moves:
// the test sets the status at the provider, then posts the id to the webhook, after which the
// site's own data follows. The order form, the count of payment creations and the table counts
// come from small helpers shared by the tests.
constexpr char kBuyer[] =
    "name=Zo%C3%AB+de+Vries&email=zoe%40example.nl&address=Kade+12&postcode=1011+AB&city=Amsterdam";

// The buyer's fields are already form-encoded and the token is added as it is, so a token must
// need no escaping. Without a token the field is left out altogether, not sent empty.
std::string orderForm(int count, const std::string& token = {}) {
  return "product_count=" + std::to_string(count) + "&" + kBuyer +
         (token.empty() ? "" : "&order_token=" + token);
}

// Counts POST requests only, each comparison adding 1 or 0, so lookups by other methods do not
// disturb it. A repeated creation with the same idempotency key would count again: this is the
// number of attempts, not of payments.
std::size_t paymentCreations(ShopSite& shop) {
  std::size_t created = 0;
  for (const auto& request : shop.payments().requests()) created += request.method == "POST";
  return created;
}

// The query gives its cells as text, so callers compare with "0" or "1". The table name is pasted
// into the SQL and must be a fixed name from the test.
std::string count(ShopSite& shop, const std::string& table) {
  return shop.query("SELECT count(*) FROM " + table)[0][0];
}

// Every step refuses when no copy (or too few) is left: nothing stored, no payment.
TEST(Pressing, SoldOutOnEveryStep) {
  // Stock is kept as text because it is both pasted into the UPDATE and compared with the cell
  // read back. The last two cases cover the plural and the singular wording.
  const struct {
    const char* stock;
    int copies;
    const char* says;
  } cases[] = {
      {"0", 1, "Uitverkocht"},
      {"2", 3, "Er zijn nog maar 2 exemplaren over."},
      {"1", 2, "Er is nog maar 1 exemplaar over."},
  };
  for (const auto& c : cases) {
    ShopSite shop;
    shop.execute(std::string("UPDATE products SET stock = ") + c.stock);
    auto landing = shop.request("GET", "/preorder");
    ASSERT_TRUE(landing);
    // Only a stock of 0 takes the quantity field off the landing page. With 1 or 2 left the page
    // still offers it, and asking for too many is refused at the next step.
    const bool soldOut = std::string(c.stock) == "0";
    EXPECT_EQ(landing->body.find("Uitverkocht") != std::string::npos, soldOut) << c.stock;
    EXPECT_EQ(landing->body.find("name=\"product[2]\"") == std::string::npos, soldOut) << c.stock;

    auto summary = shop.request("POST", "/preorder/bestellen",
                                "product%5B2%5D=" + std::to_string(c.copies));
    ASSERT_TRUE(summary);
    EXPECT_NE(summary->body.find(c.says), std::string::npos) << c.stock;
    EXPECT_EQ(summary->body.find("name=\"product_count\""), std::string::npos) << "no address step";

    // Posted although the summary offered no address step, so the order route must check the stock
    // by itself. A refusal is a page with status 200, where an accepted order redirects with 302.
    auto order = shop.request("POST", "/preorder", orderForm(c.copies));
    ASSERT_TRUE(order);
    EXPECT_EQ(order->status, 200) << c.stock;
    EXPECT_NE(order->body.find(c.says), std::string::npos) << c.stock;
    EXPECT_EQ(count(shop, "pre_orders"), "0");
    EXPECT_EQ(count(shop, "items"), "0");
    EXPECT_EQ(paymentCreations(shop), 0u);
    EXPECT_EQ(shop.query("SELECT stock FROM products")[0][0], c.stock) << "nothing taken";
  }
}

TEST(Pressing, TheLastCopiesSellAndThePageSaysSoldOut) {
  ShopSite shop;
  shop.execute("UPDATE products SET stock = 3");
  auto order = shop.placeOrder(3);
  ASSERT_TRUE(order);
  EXPECT_EQ(order->status, 302);
  // The two tables are joined without a condition, so the single expected row also shows that each
  // holds one row: all 3 copies moved from stock to reserved.
  EXPECT_EQ(shop.query("SELECT stock, reserved, number FROM products, pre_orders"),
            (std::vector<std::vector<std::string>>{{"0", "3", "1"}}));
  auto landing = shop.request("GET", "/preorder");
  ASSERT_TRUE(landing);
  EXPECT_NE(landing->body.find("Uitverkocht"), std::string::npos);
}

// A double click while the provider is slow: the first creation waits, the
// second submission of the same summary asks for the same attempt, and the
// provider (by the idempotency key) makes one payment, stored once.
TEST(Pressing, DoubleSubmissionWithASlowProviderStartsOnePayment) {
  ShopSite shop;
  // The first creation is answered 700 ms late, which leaves room for the second submission while
  // the first is still waiting.
  shop.payments().queueAnswer(standins::ScriptedAnswer::usualAfter(std::chrono::milliseconds(700)));
  // Both submissions carry the same token, which is what makes them one attempt.
  const std::string form = orderForm(2, std::string(32, 'e'));
  // Sized before the thread starts: each thread writes its own element, and the join comes before
  // either is read, so no lock is needed.
  std::vector<std::optional<HttpAnswer>> answers(2);
  std::thread first([&] { answers[0] = shop.request("POST", "/preorder", form); });
  // The second click comes once the first has reached the provider.
  ASSERT_TRUE(shop.payments().waitForRequests(1, std::chrono::seconds(10)));
  answers[1] = shop.request("POST", "/preorder", form);
  first.join();
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->header("Location"), "https://checkout.test/pay/tr_1") << answer->status;
  }
  const auto requests = shop.payments().requests();
  // Both submissions do reach the provider. The equal keys, not a missing second request, are what
  // keep it to one payment.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].header("Idempotency-Key").empty());
  EXPECT_EQ(requests[0].header("Idempotency-Key"), requests[1].header("Idempotency-Key"));
  EXPECT_FALSE(shop.payments().status("tr_2")) << "one payment at the provider";
  EXPECT_EQ(count(shop, "mollie_payments"), "1");
  EXPECT_EQ(count(shop, "pre_orders"), "1");
}

TEST(Pressing, RetryResumesAnOpenPaymentAndTakesReleasedCopiesAgain) {
  ShopSite shop;
  shop.execute("UPDATE products SET stock = 2");
  ASSERT_EQ(shop.placeOrder(2)->status, 302);
  const std::string orderId = shop.newestOrderId();
  // While tr_1 is still open, a retry sends the buyer back to its checkout page and creates
  // nothing.
  auto resumed = shop.request("POST", "/preorder/retry/" + orderId);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->status, 303);
  EXPECT_EQ(resumed->header("Location"), "https://checkout.test/pay/tr_1");
  EXPECT_EQ(paymentCreations(shop), 1u);

  // Still with the bank: no second payment, the pending page follows it.
  shop.payments().setStatus("tr_1", "pending");
  // The webhook body carries only the payment id, so the new status has to be set at the provider
  // before this call.
  ASSERT_EQ(shop.request("POST", "/preorder/webhook", "id=tr_1")->status, 200);
  auto withTheBank = shop.request("POST", "/preorder/retry/" + orderId);
  ASSERT_TRUE(withTheBank);
  EXPECT_EQ(withTheBank->header("Location"), "/preorder/pending/" + orderId);
  EXPECT_EQ(paymentCreations(shop), 1u);

  // Expiry puts both copies back, taking stock from 0 to 2, but the order stays and its pending
  // page can still be opened.
  shop.payments().setStatus("tr_1", "expired");
  ASSERT_EQ(shop.request("POST", "/preorder/webhook", "id=tr_1")->status, 200);
  EXPECT_EQ(shop.query("SELECT stock FROM products")[0][0], "2") << "released";
  auto pending = shop.request("GET", "/preorder/pending/" + orderId);
  ASSERT_TRUE(pending);
  EXPECT_NE(pending->body.find("Verlopen"), std::string::npos);
  EXPECT_NE(pending->body.find("SM-"), std::string::npos) << "the order number";

  // With tr_1 expired, the retry makes a second payment for the same order and has to take its two
  // copies again, from 2 to 0.
  auto again = shop.request("POST", "/preorder/retry/" + orderId);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->header("Location"), "https://checkout.test/pay/tr_2");
  EXPECT_EQ(shop.query("SELECT stock FROM products")[0][0], "0") << "taken again";

  shop.payments().setStatus("tr_2", "canceled");
  ASSERT_EQ(shop.request("POST", "/preorder/webhook", "id=tr_2")->status, 200);
  shop.execute("UPDATE products SET stock = 1");  // another buyer took one meanwhile
  // One copy is fewer than the two this order needs, so the retry ends in 409 and the number of
  // creations stays at 2.
  auto gone = shop.request("POST", "/preorder/retry/" + orderId);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 409);
  EXPECT_NE(gone->body.find("Uitverkocht"), std::string::npos);
  EXPECT_EQ(paymentCreations(shop), 2u);
}

TEST(Pressing, TheReceiptShowsOnlyThePaidOrderOfItsAddress) {
  ShopSite shop;
  ASSERT_EQ(shop.placeOrder(3)->status, 302);
  const std::string paidId = shop.newestOrderId();
  shop.payments().setStatus("tr_1", "paid");
  ASSERT_EQ(shop.request("POST", "/preorder/webhook", "id=tr_1")->status, 200);
  // A second order stays unpaid, so the cases below include an id that exists but has no receipt
  // to show.
  ASSERT_EQ(shop.placeOrder(1)->status, 302);
  const std::string unpaidId = shop.newestOrderId();
  const std::string number = shop.query("SELECT number FROM pre_orders WHERE id = '" + paidId + "'")[0][0];
  ASSERT_EQ(number, "1");
  // Every address answers 200 with the thanks. The figures may appear for the paid order only, not
  // for an unpaid one, an unknown id, a malformed id or no id.
  const struct {
    std::string target;
    bool receipt;
  } cases[] = {
      {"/preorder/bedankt/" + paidId, true},
      {"/preorder/bedankt/" + unpaidId, false},
      {"/preorder/bedankt/00000000-0000-4000-8000-000000000000", false},
      {"/preorder/bedankt/" + std::string(36, 'x'), false},
      {"/preorder/bedankt", false},
  };
  for (const auto& c : cases) {
    auto page = shop.request("GET", c.target);
    ASSERT_TRUE(page) << c.target;
    EXPECT_EQ(page->status, 200) << c.target;
    // Amounts have a no-break space (U+00A0) after the euro sign; a search with an ordinary space
    // would not match. Order number 1 shows as -0001.
    for (const char* figure : {"-0001", "€\u00A045,00", "€\u00A015,00", "€\u00A047,50", "Kade 1", "1011 AB"}) {
      EXPECT_EQ(page->body.find(figure) != std::string::npos, c.receipt) << c.target << " " << figure;
    }
    EXPECT_NE(page->body.find("Dank je wel"), std::string::npos) << c.target;
  }
}

// The confirmation mail as Python's email package reads it: two parts, the
// plain text first, both with the same figures.
TEST(Pressing, TheMailHasATextAndAnHtmlPartWithTheSameFigures) {
  ShopSite shop;
  ASSERT_EQ(shop.placeOrder(3)->status, 302);
  shop.payments().setStatus("tr_1", "paid");
  ASSERT_EQ(shop.request("POST", "/preorder/webhook", "id=tr_1")->status, 200);
  ASSERT_EQ(shop.smtp().mails().size(), 1u);
  testsupport::TempRoot scratch;
  scratch.write("mail.eml", shop.smtp().mails()[0].data);
  // The default policy makes get_content return decoded text, so transfer encoding and charset are
  // undone before the figures are searched. A mail of another type fails the assert and gives a
  // non-zero exit code. The marker shows where each part starts.
  scratch.write("parts.py",
                "import email, email.policy, sys\n"
                "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
                "assert m.get_content_type() == 'multipart/alternative', m.get_content_type()\n"
                "parts = list(m.iter_parts())\n"
                "print(len(parts), *[p.get_content_type() for p in parts])\n"
                "for p in parts: print('=====PART=====' + p.get_content())\n");
  testsupport::Process python("/usr/bin/python3", {scratch.file("parts.py"), scratch.file("mail.eml")});
  auto ended = python.wait();
  ASSERT_TRUE(ended);
  ASSERT_EQ(ended->exitCode, 0) << python.err();
  const std::string out = python.out();
  // Searching backwards from position 0 can match only at the start, so this is a prefix check:
  // two parts, with the plain text first.
  ASSERT_EQ(out.rfind("2 text/plain text/html\n", 0), 0u) << out;
  // The inner search finds the first marker and the + 1 steps past its start, so this is the
  // second marker, where the HTML part begins.
  const std::size_t html = out.find("=====PART=====", out.find("=====PART=====") + 1);
  ASSERT_NE(html, std::string::npos);
  const std::string text = out.substr(0, html);
  EXPECT_EQ(text.find('<'), std::string::npos) << "no markup in the text part:\n" << text;
  // Taken from the stored order, so the expected order number does not depend on the year the test
  // runs in.
  const std::string year = shop.query("SELECT substr(created_at, 1, 4) FROM pre_orders")[0][0];
  // The figures add up: 3 × 15,00 = 45,00, and with 2,50 the total is 47,50.
  for (const std::string& figure : {"SM-" + year + "-0001", std::string("3 × cd"), std::string("€\u00A015,00"),
                                   std::string("€\u00A045,00"), std::string("€\u00A02,50"), std::string("€\u00A047,50"),
                                   std::string("Kade 1"), std::string("1011 AB Amsterdam"),
                                   std::string(testsupport::kContactEmail)}) {
    // The text stops at the second marker and the next search starts there, so a figure found in
    // one part cannot stand in for the other.
    EXPECT_NE(text.find(figure), std::string::npos) << figure << " in\n" << text;
    EXPECT_NE(out.find(figure, html), std::string::npos) << figure << " in the HTML";
  }
}

}  // namespace
