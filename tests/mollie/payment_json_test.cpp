/*
 * Checks both directions of the Mollie payment JSON: the request body that createPaymentBody
 * writes and the reply that decodePayment reads. The body tests start from one base request,
 * change a field and compare either the whole text or a single member; the whole-text ones also
 * pin member order and the final newline. Amounts go in as integer cents and come out as a decimal
 * string. The decoding tests run tables of replies through decodePayment, which yields either the
 * payment's fields or an error text that names the offending part.
 */
#include "mollie/payment_json.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

namespace mollie {
namespace {

constexpr const char* kOrderId = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";

// The order ID and both URLs are fixed, so a test varies the amount and item count here and
// overwrites a setting on the returned copy when it needs another one.
PaymentRequest requestFor(std::int64_t totalCents, std::int64_t items) {
  return PaymentRequest{.TotalCents = totalCents,
                        .ItemCount = items,
                        .OrderID = kOrderId,
                        .RedirectURL = "https://mirel.test/preorder/pending",
                        .WebhookURL = "https://mirel.test/preorder/webhook"};
}

TEST(CreatePaymentBody, ThreeCopiesWithShipping) {
  // Compares the raw bytes, so reordering members fails even though the JSON would mean the same.
  // Three copies at 1000 cents plus 250 shipping make 3250 cents, written "32.50". The newline
  // sits in an ordinary literal because a raw string would keep the backslash and the n as two
  // characters.
  EXPECT_EQ(
      createPaymentBody(requestFor(3 * 1000 + 250, 3)),
      R"({"amount":{"currency":"EUR","value":"32.50"},)"
      R"("description":"Mirel Dassveld - Sola Mira! | CD x 3 + verzendkosten",)"
      R"("redirectUrl":"https://mirel.test/preorder/pending/1b4e28ba-2fa1-41d2-883f-0016d3cca427",)"
      R"("webhookUrl":"https://mirel.test/preorder/webhook","method":"ideal",)"
      R"("metadata":{"preorderID":"1b4e28ba-2fa1-41d2-883f-0016d3cca427"}})"
      "\n");
}

TEST(CreatePaymentBody, NoItemsIsShippingOnly) {
  const std::string body = createPaymentBody(requestFor(250, 0));
  EXPECT_NE(body.find(R"("value":"2.50")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("description":"Mirel Dassveld - Sola Mira! | CD x 0 + verzendkosten")"),
            std::string::npos)
      << body;
}

TEST(CreatePaymentBody, EmptyWebhookLeavesMemberOut) {
  PaymentRequest request = requestFor(1250, 1);
  // With an empty webhook the member disappears altogether instead of being sent as "", so
  // "method" follows "redirectUrl" directly.
  request.WebhookURL.clear();
  EXPECT_EQ(
      createPaymentBody(request),
      R"({"amount":{"currency":"EUR","value":"12.50"},)"
      R"("description":"Mirel Dassveld - Sola Mira! | CD x 1 + verzendkosten",)"
      R"("redirectUrl":"https://mirel.test/preorder/pending/1b4e28ba-2fa1-41d2-883f-0016d3cca427",)"
      R"("method":"ideal","metadata":{"preorderID":"1b4e28ba-2fa1-41d2-883f-0016d3cca427"}})"
      "\n");
}

TEST(CreatePaymentBody, RedirectSettingIsUsedUnchanged) {
  PaymentRequest request = requestFor(1250, 1);
  // The order ID is joined on with a slash whatever the setting ends in, so a trailing slash here
  // yields "/pending//" before the ID. The closing quote in the searched text shows that nothing
  // follows the ID.
  request.RedirectURL = "https://mirel.test/preorder/pending/";
  EXPECT_NE(createPaymentBody(request).find(std::string("/pending//") + kOrderId + "\""),
            std::string::npos);
}

// Whatever a setting holds, the body stays one valid JSON object whose member
// carries the setting's text (bytes that are not UTF-8 as U+FFFD).
TEST(CreatePaymentBody, AnySettingTextStaysValidJson) {
  struct Case {
    std::string setting;
    std::string read;
  };
  // The second case passes its length, 14, because the text ends in a NUL byte at which a plain C
  // string would stop. The third holds two-byte and three-byte UTF-8 sequences that must survive
  // as they are. In the last, 0xFF can't occur in UTF-8 and is read back as the three bytes of
  // U+FFFD.
  const Case cases[] = {{"https://m.test/h?a=1&b=<2>\"\\", "https://m.test/h?a=1&b=<2>\"\\"},
                        {std::string("line\r\nbreak\t\x01\x00", 14), std::string("line\r\nbreak\t\x01\x00", 14)},
                        {"caf\xC3\xA9 \xE2\x80\xA8", "caf\xC3\xA9 \xE2\x80\xA8"},
                        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"}};
  for (const Case& c : cases) {
    PaymentRequest request = requestFor(1250, 1);
    request.WebhookURL = c.setting;
    const std::string body = createPaymentBody(request);
    // Must be an assertion that ends the test: parse on the next line throws on invalid text,
    // while accept just returns false.
    ASSERT_TRUE(nlohmann::json::accept(body)) << testing::PrintToString(body);
    EXPECT_EQ(nlohmann::json::parse(body)["webhookUrl"], c.read) << testing::PrintToString(c.setting);
  }
}

TEST(CreatePaymentBody, SettingsWithHtmlCharactersAndQuotes) {
  PaymentRequest request = requestFor(1250, 1);
  request.WebhookURL = "https://mirel.test/hook?a=1&b=<2>\"";
  EXPECT_NE(
      createPaymentBody(request).find(R"("webhookUrl":"https://mirel.test/hook?a=1&b=<2>\"")"),
      std::string::npos);
}

struct AmountCase {
  std::int64_t cents;
  std::string value;
};

TEST(AmountValue, HasTwoDecimals) {
  // For -5 the whole part is 0, which has no sign of its own, so the minus must be written
  // separately. The smallest 64-bit value has no positive counterpart, so a formatter that simply
  // negates its input would overflow on the last case.
  const AmountCase cases[] = {{0, "0.00"},
                              {5, "0.05"},
                              {250, "2.50"},
                              {1250, "12.50"},
                              {3250, "32.50"},
                              {100001, "1000.01"},
                              {-5, "-0.05"},
                              {-1250, "-12.50"},
                              {std::numeric_limits<std::int64_t>::max(), "92233720368547758.07"},
                              {std::numeric_limits<std::int64_t>::min(), "-92233720368547758.08"}};
  for (const AmountCase& c : cases) {
    EXPECT_EQ(formatAmountValue(c.cents), c.value) << "cents: " << c.cents;
  }
}

TEST(DecodePayment, ReadsUsedMembersAndIgnoresOthers) {
  // The metadata here holds a number where the request sends a string. It must not matter, because
  // type checks apply to the members that are used.
  const PaymentResult result = decodePayment(R"({
    "resource": "payment", "id": "tr_WDqYK6vllg", "mode": "test", "status": "open",
    "amount": {"value": "32.50", "currency": "EUR"}, "metadata": {"preorderID": 7},
    "_links": {"self": {"href": "x"}, "checkout": {"href": "https://pay.test/x", "type": "text/html"}}})");
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result.value().ID, "tr_WDqYK6vllg");
  EXPECT_EQ(result.value().Status, "open");
  EXPECT_EQ(result.value().CheckoutURL, "https://pay.test/x");
}

struct DecodeCase {
  std::string body;
  std::string id;
  std::string status;
  std::string checkout;
};

TEST(DecodePayment, AcceptsResourceShapes) {
  // Null at any level of the checkout path reads as an empty string, like a missing member. Names
  // match regardless of case, and when "id" and "ID" both occur the later one in the text wins,
  // which the two mirrored cases show. An unfamiliar status is passed through unchanged.
  const DecodeCase cases[] = {
      {R"({"id":"tr_1","status":"paid"})", "tr_1", "paid", ""},
      {R"({"id":"tr_0","status":null,"_links":null})", "tr_0", "", ""},
      {R"({"id":"tr_0","_links":{"checkout":null}})", "tr_0", "", ""},
      {R"({"id":"tr_0","_links":{"checkout":{"href":null}}})", "tr_0", "", ""},
      {R"({"ID":"tr_2","Status":"expired","_LINKS":{"Checkout":{"HREF":"u"}}})", "tr_2", "expired",
       "u"},
      {R"({"id":"tr_a","ID":"tr_b"})", "tr_b", "", ""},
      {R"({"ID":"tr_b","id":"tr_a"})", "tr_a", "", ""},
      {R"({"id":"tr_3","status":"weird new status ✓"})", "tr_3", "weird new status ✓", ""}};
  for (const DecodeCase& c : cases) {
    const PaymentResult result = decodePayment(c.body);
    ASSERT_TRUE(result) << "body: " << c.body << "\nerror: " << result.error();
    EXPECT_EQ(result.value().ID, c.id) << c.body;
    EXPECT_EQ(result.value().Status, c.status) << c.body;
    EXPECT_EQ(result.value().CheckoutURL, c.checkout) << c.body;
  }
}

struct DecodeErrorCase {
  std::string body;
  std::string errorPart;
};

TEST(DecodePayment, RejectsWithDecoderMessage) {
  // The cases follow the stages of decoding: syntax, type of the top level, type of each used
  // member with its dotted path, then the ID. {"status":true} lacks an ID too but reports the
  // type, so types are checked first. 1E400 doesn't fit a double and fails the whole reply
  // although "amount" is otherwise ignored. A null or empty ID counts as none.
  const DecodeErrorCase cases[] = {
      {"", "parse error"},
      {"<html>Bad gateway</html>", "parse error"},
      {R"({"id":"tr_1")", "parse error"},
      {R"({"id":"tr_1"} trailing)", "parse error"},
      {"[]", "the payment resource is array, not object"},
      {"null", "the payment resource is null, not object"},
      {R"({"id":42})", R"(member "id" is number, not string)"},
      {R"({"status":true})", R"(member "status" is boolean, not string)"},
      {R"({"_links":"x"})", R"(member "_links" is string, not object)"},
      {R"({"_links":{"checkout":[]}})",
       R"(member "_links.checkout" is array, not object)"},
      {R"({"_links":{"checkout":{"href":{}}}})",
       R"(member "_links.checkout.href" is object, not string)"},
      {R"({"amount":1E400})", "number overflow"},
      {"{}", "the payment resource has no id"},
      {R"({"id":null,"status":"paid"})", "the payment resource has no id"},
      {R"({"id":"","status":"paid"})", "the payment resource has no id"}};
  for (const DecodeErrorCase& c : cases) {
    const PaymentResult result = decodePayment(c.body);
    ASSERT_FALSE(result) << "body: " << c.body;
    EXPECT_NE(result.error().find(c.errorPart), std::string::npos)
        << "body: " << c.body << "\nerror: " << result.error();
  }
}

}  // namespace
}  // namespace mollie
