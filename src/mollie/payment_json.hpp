#pragma once
// The payment resource in JSON: the create body the provider receives and the
// decoding of the resource it answers with. Pure functions, safe from any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "mollie/internal/payment.hpp"

namespace mollie {

// The payment method of every payment the shop creates.
inline constexpr std::string_view kIdeal = "ideal";

// Euros with exactly two decimals, as the provider's amount value: 1250 -> "12.50",
// 250 -> "2.50", -5 -> "-0.05". Exact for every 64-bit amount.
std::string formatAmountValue(std::int64_t cents);

// "Mirel Dassveld - Sola Mira! | CD x <count> + verzendkosten".
std::string paymentDescription(std::int64_t itemCount);

// The create body: compact JSON with the members amount, description, redirectUrl,
// webhookUrl, method and metadata in that order (an empty text member is left
// out), then one line feed.
std::string createPaymentBody(const PaymentRequest& request);

// Decodes a payment resource. Member names match without regard to letter case
// (the last match wins); "id", "status" and "_links" -> "checkout" -> "href" must
// be strings, and "_links" and "checkout" objects, when present and not null;
// "id" must be there and not empty. Other members are ignored. On failure the result carries the decoder's message.
PaymentResult decodePayment(std::string_view body);

}  // namespace mollie
