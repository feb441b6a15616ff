#pragma once
// Creating the provider payment for a stored order, and reading its attempts.
#include <string>
#include <string_view>
#include <vector>

#include "orders/records.hpp"
#include "mollie/client.hpp"

namespace preorder {

// The one payment status with a meaning to the shop.
inline constexpr std::string_view kPaidStatus = "paid";

// Where the provider sends the buyer back to and reports changed payments.
struct PaymentOptions {
  std::string redirectUrl;  // return address base; "/" + order id follow
  std::string webhookUrl;   // sent with every payment
};

// Whether any of the order's payment attempts is paid.
bool hasPaidPayment(const std::vector<orders::MolliePayment>& payments);

// A payment the provider made, with the amount in cents it was asked for.
struct CreatedPayment {
  mollie::Payment payment;
  std::int64_t amount = 0;
};

// Asks the provider for an iDEAL payment of the order's items plus shipping; the
// order must have its Items and their Product loaded. Refused without asking
// when the items come to nothing (no payment for shipping alone) or their sum
// is out of range. `attempt` (1 for the first) goes into the idempotency key
// with the order id, so that a request repeated for the same attempt gets the
// same payment. Changes nothing stored.
base::Result<CreatedPayment, std::string> createMolliePayment(
    const mollie::PaymentsApi& payments, const PaymentOptions& options, const orders::PreOrder& preOrder,
    std::int64_t attempt);

// The idempotency key of payment attempt `attempt` of the order.
std::string idempotencyKey(const orders::PreOrder& preOrder, std::int64_t attempt);

}  // namespace preorder
