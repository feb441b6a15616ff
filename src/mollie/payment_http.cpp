/*
 * Builds the request path of a payment and turns an answer into a payment or an error text. An id
 * is escaped byte by byte before it joins the path, and a body reaches the JSON decoder only when
 * the status is below 300.
 */
#include "mollie/internal/payment_http.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "mollie/payment_json.hpp"

namespace mollie {
namespace {

constexpr long kFirstFailureStatus = 300;

bool isKeptInSegment(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '~';
}

}  // namespace

std::string escapePathSegment(std::string_view segment) {
  std::string out;
  out.reserve(segment.size());
  for (char c : segment) {
    if (isKeptInSegment(c)) {
      out += c;
      continue;
    }
    // Goes through unsigned char because a negative char would shift to a negative table index;
    // byte 0xE9 becomes "%E9".
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += base::kHexDigitsUpper[byte >> 4];
    out += base::kHexDigitsUpper[byte & 0xF];
  }
  return out;
}

std::string paymentPath(std::string_view id) {
  return fmt::format("{}/{}", kCreatePaymentPath, escapePathSegment(id));
}

PaymentResult readPaymentAnswer(long statusCode, std::string_view statusLine,
                                std::string_view body) {
  if (statusCode >= kFirstFailureStatus) {
    return base::fail(
        fmt::format("response failed with status {}\npayload: {}", statusLine, body));
  }
  return decodePayment(body);
}

}  // namespace mollie
