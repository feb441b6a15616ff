/*
 * Turns a stored order into one provider payment: the total is worked out and checked first, so an
 * order that cannot be priced never reaches the provider. A second check reads already loaded
 * payments for a paid one.
 */
#include "preorder/internal/payment.hpp"

#include <algorithm>

#include "preorder/money.hpp"

namespace preorder {

// Attempt 1 ends in "-1", attempt 2 in "-2"; repeating an attempt repeats the key, so a fresh
// payment needs a new number.
std::string idempotencyKey(const orders::PreOrder& preOrder, std::int64_t attempt) {
  return preOrder.ID.text() + "-" + std::to_string(attempt);
}

base::Result<CreatedPayment, std::string> createMolliePayment(
    const mollie::PaymentsApi& payments, const PaymentOptions& options, const orders::PreOrder& preOrder,
    std::int64_t attempt) {
  base::Result<std::int64_t, std::string> total = amountToPay(preOrder);
  if (!total) return base::fail(total.error());
  // The total includes shipping, so one no higher than shipping leaves nothing for copies.
  if (total.value() <= kShippingCents) return base::fail("the order holds no copies to pay for");
  mollie::PaymentRequest request;
  request.TotalCents = total.value();
  request.ItemCount = static_cast<std::int64_t>(preOrder.Items.size());
  request.OrderID = preOrder.ID.text();
  request.RedirectURL = options.redirectUrl;
  request.WebhookURL = options.webhookUrl;
  request.IdempotencyKey = idempotencyKey(preOrder, attempt);
  mollie::PaymentResult created = payments.createPayment(request);
  if (!created) return base::fail(created.error());
  return CreatedPayment{std::move(created).value(), total.value()};
}

// False for an empty list.
bool hasPaidPayment(const std::vector<orders::MolliePayment>& payments) {
  return std::any_of(payments.begin(), payments.end(),
                     [](const orders::MolliePayment& p) { return p.Status == kPaidStatus; });
}

}  // namespace preorder
