/*
 * Checks the two HTTP-specific steps around a payment call without a connection: turning an id
 * into a request path, and turning a status, status line and body into a payment or an error text.
 */
#include "mollie/internal/payment_http.hpp"

#include <gtest/gtest.h>

namespace mollie {
namespace {

struct PathCase {
  std::string id;
  std::string path;
};

TEST(PaymentPath, KeepsIdInOneSegment) {
  // Every byte outside the unreserved set becomes %XX with upper-case digits, so the two-byte é
  // gives %C3%A9 and a literal % gives %25. Dots are escaped as well, because a bare ".." segment
  // could be removed when the URL is normalised.
  const PathCase cases[] = {{"tr_WDqYK6vllg", "v2/payments/tr_WDqYK6vllg"},
                            {"", "v2/payments/"},
                            {"a/b", "v2/payments/a%2Fb"},
                            {"x?testmode=true", "v2/payments/x%3Ftestmode%3Dtrue"},
                            {"..", "v2/payments/%2E%2E"},
                            {"../../v1/refunds", "v2/payments/%2E%2E%2F%2E%2E%2Fv1%2Frefunds"},
                            {"a#frag", "v2/payments/a%23frag"},
                            {"100%", "v2/payments/100%25"},
                            {"sp ace\r\n", "v2/payments/sp%20ace%0D%0A"},
                            {"caf\xC3\xA9~-_", "v2/payments/caf%C3%A9~-_"}};
  for (const PathCase& c : cases) {
    EXPECT_EQ(paymentPath(c.id), c.path) << "id: " << c.id;
  }
}

TEST(ReadPaymentAnswer, FailureStatusGivesStatusLineAndWholeBody) {
  const std::string body = "{\"status\":404,\n\"title\":\"Not Found\"}";
  const PaymentResult result = readPaymentAnswer(404, "404 Not Found", body);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "response failed with status 404 Not Found\npayload: " + body);
}

TEST(ReadPaymentAnswer, FailureStatusDoesNotDecodeEvenValidPayment) {
  // 300 is the first status past the success range; 299 in the next test is the last one inside
  // it.
  for (long status : {300L, 301L, 422L, 500L, 503L}) {
    const std::string line = std::to_string(status) + " Whatever";
    const PaymentResult result = readPaymentAnswer(status, line, R"({"id":"tr_1"})");
    ASSERT_FALSE(result) << status;
    EXPECT_EQ(result.error(), "response failed with status " + line + "\npayload: {\"id\":\"tr_1\"}");
  }
}

TEST(ReadPaymentAnswer, SuccessStatusDecodes) {
  for (long status : {200L, 201L, 299L}) {
    // The status line is empty here, so a success must not depend on it.
    const PaymentResult result = readPaymentAnswer(status, "", R"({"id":"tr_1","status":"open"})");
    ASSERT_TRUE(result) << status << ": " << result.error();
    EXPECT_EQ(result.value().ID, "tr_1");
  }
  // A success status does not guarantee a payment: a body that cannot be parsed still ends as an
  // error.
  EXPECT_NE(readPaymentAnswer(200, "200 OK", "not json").error().find("parse error"),
            std::string::npos);
}

}  // namespace
}  // namespace mollie
