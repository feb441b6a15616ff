/*
 * Adds up an order's cost in cents, from price and count or from its loaded item rows.
 */
#include "preorder/money.hpp"

namespace preorder {

std::optional<OrderAmounts> orderAmounts(std::int64_t price, std::int64_t count) {
  OrderAmounts amounts;
  if (__builtin_mul_overflow(price, count, &amounts.subtotal)) return std::nullopt;
  if (__builtin_add_overflow(amounts.subtotal, kShippingCents, &amounts.total)) return std::nullopt;
  return amounts;
}

std::optional<std::int64_t> amountToPay(const db::PreOrder& order) {
  // Starting from shipping, an order without loaded items comes to 250 rather than to nullopt.
  std::int64_t total = kShippingCents;
  for (const db::Item& item : order.Items) {
    if (__builtin_add_overflow(total, item.Product.Price, &total)) return std::nullopt;
  }
  return total;
}

}  // namespace preorder
