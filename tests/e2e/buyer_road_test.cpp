// The buyer's mistakes and mishaps on the road to the checkout: refusals that
// keep what was typed and mark the field at fault, pages for every failure, no
// second order from the same summary, no new payment for a paid order.
#include <gtest/gtest.h>

#include <thread>

#include "base/time_format.hpp"
#include "e2e/shop_site.hpp"
#include "support/log_capture.hpp"

namespace {

using testsupport::HttpAnswer;
using testsupport::ShopSite;

// Already form-encoded: + is a space, %40 an @ and %C3%AB the two UTF-8 bytes of ë. There is no &
// at either end, so callers put their own between this and the fields around it.
constexpr char kGoodBuyer[] =
    "name=Zo%C3%AB+de+Vries&email=zoe%40example.nl&address=Kade+1&postcode=1011+AB&city=Amsterdam";

// The start tag of the element with this id, or empty text.
std::string tagWithId(const std::string& page, const std::string& id) {
  // The closing quote is part of the search, so "email" does not match the element "email-fout".
  std::size_t at = page.find("id=\"" + id + "\"");
  if (at == std::string::npos) return {};
  // The id may stand anywhere among the attributes, so the tag is cut out from both sides: back to
  // the nearest < and on to the next >, with the + 1 below to include that last character.
  std::size_t start = page.rfind('<', at);
  return page.substr(start, page.find('>', at) - start + 1);
}

// A field that is not on the page has an empty tag and so counts as unmarked. A test that expects
// no mark therefore does not prove that the field is there.
bool marked(const std::string& page, const std::string& field) {
  return tagWithId(page, field).find("aria-invalid=\"true\"") != std::string::npos;
}

// The value of the summary form's one-time token.
std::string tokenOf(const std::string& page) {
  std::string tag = tagWithId(page, "order-token");
  std::size_t at = tag.find("value=\"");
  // The 7 skips value=" itself, and 32 is the length of a token. A tag without a value gives empty
  // text, which the length check in the resubmission test catches.
  return at == std::string::npos ? std::string() : tag.substr(at + 7, 32);
}

// Nothing is encoded here: buyer and token must come ready for a form body. A test that does not
// open the summary first can pass 32 characters of its own as the token.
std::string orderForm(const std::string& token, int count = 2, const std::string& buyer = kGoodBuyer) {
  return "product_count=" + std::to_string(count) + "&" + buyer + "&order_token=" + token;
}

// Where the buyer is expected to be sent once the payment with this id has been created.
std::string checkoutOf(const std::string& paymentId) {
  return "https://checkout.test/pay/" + paymentId;
}

TEST(BuyerRoad, RefusedOrdersKeepWhatWasTypedMarkTheFieldAndStoreNothing) {
  ShopSite shop;
  std::string longDomain;  // 252 bytes in labels of ten: the address is 256
  while (longDomain.size() < 250) longDomain += "voorbeeld.";
  longDomain += "nl";
  struct Refusal {
    std::string form;
    int status;
    std::vector<std::string> marked;  // fields marked, all others not
    std::string message;              // beside the first marked field
    std::string kept;                 // a value the page shows again
  };
  // In the second row the name is a lone +, which decodes to one space and counts as not filled
  // in. %0D%0A in an address is a line break that would begin a new mail header. The row with 65
  // times z has a short domain but a part before the @ that is one over the 64 allowed by the mail
  // standard. A count that is no number gets 400 and is shown again as 0, while a number out of
  // range gets 200 and is shown as typed.
  const Refusal refusals[] = {
      {"product_count=2&name=Zo%C3%AB&email=zoe%40example.nl&address=Kade+1&postcode=1011+AB&city=",
       200, {"city"}, "Vul je woonplaats in.", "value=\"Kade 1\""},
      {"product_count=2&name=+&email=zoe%40example.nl&address=Kade+1&postcode=&city=Amsterdam", 200,
       {"name", "postcode"}, "Vul je naam in.", "value=\"zoe@example.nl\""},
      {"product_count=2&name=Zo%C3%AB&email=zoe&address=Kade+1&postcode=1011+AB&city=Amsterdam", 200,
       {"email"}, "Schrijf je e-mailadres als naam@voorbeeld.nl", "value=\"zoe\""},
      {"product_count=2&name=Zo%C3%AB&email=zoe%40&address=Kade+1&postcode=1011+AB&city=Amsterdam",
       200, {"email"}, "Schrijf je e-mailadres als naam@voorbeeld.nl", "value=\"1011 AB\""},
      {"product_count=2&name=Zo%C3%AB&email=zoe%40example.nl%0D%0ABcc%3A+x%40example.org"
       "&address=Kade+1&postcode=1011+AB&city=Amsterdam",
       200, {"email"}, "Schrijf je e-mailadres als naam@voorbeeld.nl", "value=\"Amsterdam\""},
      {"product_count=2&name=Zo%C3%AB&email=Zo%C3%AB+%3Czoe%40example.nl%3E&address=Kade+1"
       "&postcode=1011+AB&city=Amsterdam",
       200, {"email"}, "Schrijf je e-mailadres als naam@voorbeeld.nl", "value=\"Kade 1\""},
      {"product_count=2&name=Zo%C3%AB&email=zoe%40" + longDomain +
           "&address=Kade+1&postcode=1011+AB&city=Amsterdam",
       200, {"email"}, "Dit e-mailadres is te lang", "value=\"zoe@" + longDomain + "\""},
      {"product_count=2&name=Zo%C3%AB&email=" + std::string(65, 'z') +
           "%40example.nl&address=Kade+1&postcode=1011+AB&city=Amsterdam",
       200, {"email"}, "Dit e-mailadres is te lang", "value=\"Kade 1\""},
      {"product_count=2&name=Zo%C3%AB&email=%22a%3E+NOTIFY%3DSUCCESS+%3C%22%40example.org"
       "&address=Kade+1&postcode=1011+AB&city=Amsterdam",
       200, {"email"}, "zonder aanhalingstekens", "value=\"Kade 1\""},
      {std::string("product_count=0&") + kGoodBuyer, 200, {"aantal"},
       "Bestel minstens één exemplaar.", "value=\"0\""},
      {std::string("product_count=-1&") + kGoodBuyer, 200, {"aantal"},
       "Bestel minstens één exemplaar.", "value=\"-1\""},
      {std::string("product_count=101&") + kGoodBuyer, 200, {"aantal"},
       "Je kunt maximaal 100 exemplaren per bestelling bestellen.", "value=\"101\""},
      {std::string("product_count=abc&") + kGoodBuyer, 400, {"aantal"},
       "Bestel minstens één exemplaar.", "value=\"0\""},
  };
  for (const Refusal& r : refusals) {
    // The trace is cut at 120 characters so that the rows with very long addresses stay readable
    // in a failure.
    SCOPED_TRACE(r.form.substr(0, 120));
    auto answer = shop.request("POST", "/preorder", r.form);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, r.status);
    const std::string& page = answer->body;
    for (const char* field : {"aantal", "name", "email", "address", "postcode", "city"}) {
      // All six fields are looked at in every row, so a mark on a field that was filled in
      // correctly fails the test just as a missing mark does.
      bool expected = std::find(r.marked.begin(), r.marked.end(), field) != r.marked.end();
      EXPECT_EQ(marked(page, field), expected) << field;
    }
    std::string error = tagWithId(page, r.marked.front() + "-fout");
    EXPECT_FALSE(error.empty()) << "no message beside " << r.marked.front();
    // The search starts at the error element of the first marked field, so the same words earlier
    // on the page do not count. When that element is missing the start is npos, and the search
    // then finds nothing.
    EXPECT_NE(page.find(r.message, page.find("id=\"" + r.marked.front() + "-fout\"")),
              std::string::npos);
    EXPECT_NE(page.find(r.kept), std::string::npos) << r.kept;
    EXPECT_NE(page.find("role=\"alert\""), std::string::npos);
  }
  // One look after all the rows is enough: these tables start empty, so anything stored or asked
  // of the payment provider by a single refusal would still show here.
  EXPECT_TRUE(shop.query("SELECT id FROM pre_orders").empty());
  EXPECT_TRUE(shop.query("SELECT token FROM order_tokens").empty());
  EXPECT_TRUE(shop.payments().requests().empty());
}

TEST(BuyerRoad, SummaryRefusesCountsOutsideOneToAHundredBeforeAskingTheAddress) {
  ShopSite shop;
  for (const char* count : {"0", "-1", "101", "1000"}) {
    // The name is product[2] with its brackets percent-encoded.
    auto summary = shop.request("POST", "/preorder/bestellen", std::string("product%5B2%5D=") + count);
    ASSERT_TRUE(summary) << count;
    EXPECT_EQ(summary->status, 200) << count;
    EXPECT_TRUE(marked(summary->body, "aantal")) << count;
    EXPECT_NE(tagWithId(summary->body, "aantal").find(std::string("value=\"") + count + "\""),
              std::string::npos)
        << count;
    // A refused count must not lead to a page from which the order could still be sent, so both
    // the form that posts to /preorder and the total have to be absent.
    EXPECT_EQ(summary->body.find("action=\"/preorder\""), std::string::npos) << count;
    EXPECT_EQ(summary->body.find("Totaal"), std::string::npos) << count;
  }
  // The upper bound itself is allowed: 100 passes where 101 was refused above.
  auto hundred = shop.request("POST", "/preorder/bestellen", "product%5B2%5D=100");
  ASSERT_TRUE(hundred);
  EXPECT_FALSE(marked(hundred->body, "aantal"));
  // Dutch notation, with a dot for thousands and a comma for cents. The space after the euro sign
  // is a no-break space, written as an escape because it looks like an ordinary one.
  EXPECT_NE(hundred->body.find("€\u00A01.502,50"), std::string::npos);
  EXPECT_NE(hundred->body.find("action=\"/preorder\""), std::string::npos);
}

TEST(BuyerRoad, PaymentThatCannotStartShowsAPageWhoseRetryWorks) {
  ShopSite shop;
  auto summary = shop.request("POST", "/preorder/bestellen", "product%5B2%5D=2");
  ASSERT_TRUE(summary);
  // Each queued answer serves one call to the provider. The order below meets the 503, the first
  // retry the 502, and the second retry finds the queue empty and gets a normal payment.
  shop.payments().queueAnswer(standins::ScriptedAnswer::reply(503, "Service Unavailable", "{}"));
  testsupport::LogCapture quiet;  // the expected failures' log lines stay out of the test's output
  auto failed = shop.request("POST", "/preorder", orderForm(tokenOf(summary->body)));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->header("Content-Type"), "text/html; charset=utf-8");
  // The order is stored before the payment is asked for, so it exists although the answer was a
  // 500. That is what gives the page an order number and a retry address to show.
  std::string orderId = shop.newestOrderId();
  EXPECT_NE(failed->body.find(orderId), std::string::npos) << "the order number is shown";
  std::string retryPath = "/preorder/retry/" + orderId;
  ASSERT_NE(failed->body.find("action=\"" + retryPath + "\""), std::string::npos);

  shop.payments().queueAnswer(standins::ScriptedAnswer::reply(502, "Bad Gateway", "{}"));
  auto failedAgain = shop.request("POST", retryPath);
  ASSERT_TRUE(failedAgain);
  EXPECT_EQ(failedAgain->status, 500);
  EXPECT_NE(failedAgain->body.find("action=\"" + retryPath + "\""), std::string::npos);

  auto retried = shop.request("POST", retryPath);
  ASSERT_TRUE(retried);
  EXPECT_EQ(retried->status, 302);
  // The two failed attempts created no payment, so the first one that succeeds is tr_1.
  EXPECT_EQ(retried->header("Location"), checkoutOf("tr_1"));
  EXPECT_EQ(shop.query("SELECT count(*) FROM pre_orders")[0][0], "1");
}

TEST(BuyerRoad, OrderThatCannotBeStoredShowsAPageBackToTheOrderForm) {
  ShopSite shop;
  // Only this table goes, so storing the order fails while order_tokens can still be read
  // afterwards to see what was left behind.
  shop.execute("DROP TABLE pre_orders");
  testsupport::LogCapture capture;
  auto failed = shop.request("POST", "/preorder", orderForm(std::string(32, 'a')));
  std::string log = capture.text();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_NE(log.find("Error create preorder; no such table: pre_orders"), std::string::npos) << log;
  // No order was stored, so there is nothing a retry address could point to. The page links to the
  // empty order form instead.
  EXPECT_EQ(failed->body.find("/preorder/retry/"), std::string::npos);
  EXPECT_NE(failed->body.find("href=\"/preorder\""), std::string::npos);
  EXPECT_TRUE(shop.query("SELECT token FROM order_tokens").empty())
      << "the summary can be sent again once the store works";
  EXPECT_TRUE(shop.payments().requests().empty());
}

TEST(BuyerRoad, SameSummarySentAgainLeadsToItsOrderInsteadOfASecond) {
  ShopSite shop;
  auto summary = shop.request("POST", "/preorder/bestellen", "product%5B2%5D=2");
  ASSERT_TRUE(summary);
  std::string token = tokenOf(summary->body);
  ASSERT_EQ(token.size(), 32u) << summary->body;

  // A refusal keeps the token: the corrected form is the same summary.
  auto refused = shop.request(
      "POST", "/preorder",
      orderForm(token, 2, "name=Zo%C3%AB&email=zoe%40example.nl&address=Kade+1&postcode=1011+AB&city="));
  // Only the city is missing in this form. Had the refusal used up the token, the corrected form
  // below would be treated as a repeat and never become an order.
  ASSERT_TRUE(refused);
  EXPECT_EQ(tokenOf(refused->body), token);

  auto first = shop.request("POST", "/preorder", orderForm(token));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 302);
  std::string orderId = shop.newestOrderId();
  auto again = shop.request("POST", "/preorder", orderForm(token));
  ASSERT_TRUE(again);
  // The first submission answers 302 towards the checkout. The repeat answers 303 towards the page
  // of the order already made, and the counts below show that it created neither an order nor a
  // payment.
  EXPECT_EQ(again->status, 303);
  EXPECT_EQ(again->header("Location"), "/preorder/pending/" + orderId);
  EXPECT_EQ(shop.query("SELECT count(*) FROM pre_orders")[0][0], "1");
  EXPECT_EQ(shop.query("SELECT count(*) FROM mollie_payments")[0][0], "1");

  auto other = shop.request("POST", "/preorder/bestellen", "product%5B2%5D=1");
  ASSERT_TRUE(other);
  EXPECT_NE(tokenOf(other->body), token) << "every summary gets a token of its own";
}

TEST(BuyerRoad, DoubleClickOnTheSummaryStoresOneOrder) {
  ShopSite shop;
  // Thirty copies give thirty rows in items, so a second order stored even in part would push that
  // count past 30.
  const std::string form = orderForm(std::string(32, 'b'), 30);
  std::vector<std::optional<HttpAnswer>> answers(2);
  std::vector<std::thread> clicks;
  // The loop variable is a reference, so each thread writes to its own element of the vector. The
  // vector has its full size before the first thread starts and is read only after both are
  // joined.
  for (auto& answer : answers) clicks.emplace_back([&] { answer = shop.request("POST", "/preorder", form); });
  for (auto& click : clicks) click.join();
  EXPECT_EQ(shop.query("SELECT count(*) FROM pre_orders")[0][0], "1");
  EXPECT_EQ(shop.query("SELECT count(*) FROM items")[0][0], "30");
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer);
    // Which click arrives first is not fixed, and neither is how far the first has come when the
    // second is handled. Both a redirect to the checkout and one to the existing order are
    // accepted.
    EXPECT_TRUE(answer->status == 302 || answer->status == 303) << answer->status;
  }
}

TEST(BuyerRoad, SummarySentAgainAfterAFailedPaymentStartsThePaymentOfTheSameOrder) {
  ShopSite shop;
  const std::string form = orderForm(std::string(32, 'c'));
  shop.payments().queueAnswer(standins::ScriptedAnswer::reply(503, "Service Unavailable", "{}"));
  testsupport::LogCapture quiet;  // the expected failures' log lines stay out of the test's output
  auto failed = shop.request("POST", "/preorder", form);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  // The same bytes are sent again, but this order has no payment yet. The repeat therefore goes on
  // to the checkout with 302 and not to the pending page with 303.
  auto again = shop.request("POST", "/preorder", form);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 302);
  EXPECT_EQ(again->header("Location"), checkoutOf("tr_1"));
  EXPECT_EQ(shop.query("SELECT count(*) FROM pre_orders")[0][0], "1");
}

TEST(BuyerRoad, SummaryWhoseFirstSubmissionNeverStoredItsOrderStoresNoOther) {
  ShopSite shop;
  const std::string token(32, 'd');
  // A token without an order is what remains when a submission claims its token and stops before
  // storing the order. The row is written by hand to get that state without having to interrupt a
  // request.
  shop.execute("INSERT INTO order_tokens (token, created_at) VALUES ('" + token +
               "', '2026-01-01 00:00:00.000000000+00:00')");
  auto answer = shop.request("POST", "/preorder", orderForm(token));
  ASSERT_TRUE(answer);
  // There is no order to lead to, and the token is spent, so the answer is a conflict with a link
  // to a fresh form.
  EXPECT_EQ(answer->status, 409);
  EXPECT_NE(answer->body.find("href=\"/preorder\""), std::string::npos);
  EXPECT_TRUE(shop.query("SELECT id FROM pre_orders").empty());
  EXPECT_TRUE(shop.payments().requests().empty());
}

TEST(BuyerRoad, RetryOfAPaidOrderCreatesNothingAndThanks) {
  ShopSite shop;
  ASSERT_EQ(shop.placeOrder(1)->status, 302);
  std::string orderId = shop.newestOrderId();
  shop.payments().setStatus("tr_1", "paid");
  ASSERT_EQ(shop.request("POST", "/preorder/webhook", "id=tr_1")->status, 200);
  // Counted after the webhook, which may itself ask the provider for the status. The comparison
  // below then covers the retry alone and would notice a call of whatever kind.
  std::size_t providerCalls = shop.payments().requests().size();

  auto retry = shop.request("POST", "/preorder/retry/" + orderId);
  ASSERT_TRUE(retry);
  EXPECT_EQ(retry->status, 303);
  EXPECT_EQ(retry->header("Location"), "/preorder/bedankt");
  EXPECT_EQ(shop.payments().requests().size(), providerCalls);
  EXPECT_EQ(shop.query("SELECT mollie_payment_id, status FROM mollie_payments"),
            (std::vector<std::vector<std::string>>{{"tr_1", "paid"}}));
}

TEST(BuyerRoad, SummaryAddressOpenedDirectlyLeadsToTheOrderForm) {
  ShopSite shop;
  auto answer = shop.request("GET", "/preorder/bestellen");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(answer->header("Location"), "/preorder");
}

TEST(BuyerRoad, EveryPageShowsTheYearInItsFooter) {
  ShopSite shop;
  ASSERT_EQ(shop.placeOrder(1)->status, 302);
  // The year is worked out from the clock instead of written down, so the test does not expire at
  // the end of a year.
  const std::string footer = "© " + base::localYear(base::systemClock().now()) + " Mirel Dassveld";
  const std::pair<const char*, std::string> pages[] = {
      {"GET", "/bestaat-niet"},
      {"POST", "/preorder/bestellen"},
      {"GET", "/preorder/pending/" + shop.newestOrderId()},
      {"GET", "/preorder/bedankt"},
  };
  for (const auto& [method, target] : pages) {
    // method is a plain character pointer. Making one side a std::string compares the text, where
    // == on two pointers would compare addresses.
    auto page = shop.request(method, target, method == std::string("POST") ? "product%5B2%5D=1" : "");
    ASSERT_TRUE(page) << target;
    EXPECT_NE(page->body.find(footer), std::string::npos) << target;
  }
}

}  // namespace
