#include "preorder/money.hpp"

#include <charconv>

namespace preorder {

void appendMoney(std::int64_t cents, std::string& out) {
  constexpr std::int64_t kCentsPerEuro = 100;
  out += "€";
  // Whole numbers throughout: exact for every amount, where a division in
  // floating point would round the largest ones.
  std::uint64_t magnitude = static_cast<std::uint64_t>(cents);
  if (cents < 0) {
    out += '-';
    magnitude = 0 - magnitude;
  }
  char euros[24];
  const auto end = std::to_chars(euros, euros + sizeof euros, magnitude / kCentsPerEuro).ptr;
  out.append(euros, end);
  const auto rest = static_cast<unsigned>(magnitude % kCentsPerEuro);
  out += '.';
  out += static_cast<char>('0' + rest / 10);
  out += static_cast<char>('0' + rest % 10);
}

std::string moneyText(std::int64_t cents) {
  std::string text;
  appendMoney(cents, text);
  return text;
}

std::optional<OrderAmounts> orderAmounts(std::int64_t price, std::int64_t count) {
  OrderAmounts amounts;
  if (__builtin_mul_overflow(price, count, &amounts.subtotal)) return std::nullopt;
  if (__builtin_add_overflow(amounts.subtotal, kShippingCents, &amounts.total)) return std::nullopt;
  return amounts;
}

std::optional<std::int64_t> amountToPay(const db::PreOrder& order) {
  std::int64_t total = kShippingCents;
  for (const db::Item& item : order.Items) {
    if (__builtin_add_overflow(total, item.Product.Price, &total)) return std::nullopt;
  }
  return total;
}

}  // namespace preorder
