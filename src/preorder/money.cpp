/*
 * Turns whole cents into price text and adds up what an order costs. Both formatters write the
 * euro sign first and then call signAndMagnitude, which is why a minus lands after the sign; the
 * euros and the two cent digits are split from the magnitude it returns. The two sums report
 * kAmountOutOfRange instead of wrapping.
 */
#include "preorder/money.hpp"

#include <charconv>
#include <string_view>

namespace preorder {

namespace {

constexpr std::int64_t kCentsPerEuro = 100;
constexpr std::string_view kNoBreakSpace = "\u00A0";

// Appends "-" for a negative amount and returns its magnitude: whole numbers
// throughout, exact for every amount, where floating point would round the largest.
std::uint64_t signAndMagnitude(std::int64_t cents, std::string& out) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(cents);
  if (cents < 0) {
    out += '-';
    // Unsigned wrap-around does the negation: -250 is cast to 2^64 - 250, and 0 minus that is 250.
    // Negating the signed value would overflow for the lowest 64-bit amount.
    magnitude = 0 - magnitude;
  }
  return magnitude;
}

void appendCents(std::uint64_t magnitude, std::string& out) {
  // The remainder is 0 to 99, so two digits always suffice: 1905 leaves 5, written "05".
  const auto rest = static_cast<unsigned>(magnitude % kCentsPerEuro);
  out += static_cast<char>('0' + rest / 10);
  out += static_cast<char>('0' + rest % 10);
}

}  // namespace

void appendMoney(std::int64_t cents, std::string& out) {
  out += "€";
  const std::uint64_t magnitude = signAndMagnitude(cents, out);
  char euros[24];
  const auto end = std::to_chars(euros, euros + sizeof euros, magnitude / kCentsPerEuro).ptr;
  out.append(euros, end);
  out += '.';
  appendCents(magnitude, out);
}

void appendDutchMoney(std::int64_t cents, std::string& out) {
  out += "€";
  out += kNoBreakSpace;
  const std::uint64_t magnitude = signAndMagnitude(cents, out);
  char euros[24];
  const auto end = std::to_chars(euros, euros + sizeof euros, magnitude / kCentsPerEuro).ptr;
  const auto digits = static_cast<std::size_t>(end - euros);
  for (std::size_t i = 0; i < digits; ++i) {
    // A dot goes before a digit when a multiple of three digits is left: in 1500 that is at i = 1,
    // giving "1.500". The test on i keeps 150 from starting with a dot.
    if (i > 0 && (digits - i) % 3 == 0) out += '.';
    out += euros[i];
  }
  out += ',';
  appendCents(magnitude, out);
}

std::string dutchMoneyText(std::int64_t cents) {
  std::string text;
  appendDutchMoney(cents, text);
  return text;
}

base::Result<OrderAmounts, std::string> orderAmounts(std::int64_t price, std::int64_t count) {
  OrderAmounts amounts;
  if (__builtin_mul_overflow(price, count, &amounts.subtotal) ||
      __builtin_add_overflow(amounts.subtotal, kShippingCents, &amounts.total)) {
    return base::fail(kAmountOutOfRange);
  }
  return amounts;
}

base::Result<std::int64_t, std::string> amountToPay(const orders::PreOrder& order) {
  // An order without items comes to 250, not to a failure, so success does not show that there is
  // something to pay for.
  std::int64_t total = kShippingCents;
  for (const orders::Item& item : order.Items) {
    if (__builtin_add_overflow(total, item.Product.Price, &total)) return base::fail(kAmountOutOfRange);
  }
  return total;
}

}  // namespace preorder
