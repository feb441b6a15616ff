#pragma once
// Order amounts in euro cents, computed without signed overflow.
#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "orders/records.hpp"

namespace preorder {

// Shipping, added once per order whatever the number of copies.
inline constexpr std::int64_t kShippingCents = 250;

// Copies one order may hold. An order of none is no order; each copy is a row of
// its own, inserted while the buyer waits. Outside these the summary and the
// order itself refuse.
inline constexpr std::int64_t kMinCopies = 1;
inline constexpr std::int64_t kMaxCopies = 100;

struct OrderAmounts {
  std::int64_t subtotal = 0;
  std::int64_t total = 0;
};

// "€" and the euros with two decimals, from cents: 1999 -> "€19.99", -250 ->
// "€-2.50", appended to `out`: the pages' formatMoney.
void appendMoney(std::int64_t cents, std::string& out);
// The Dutch form: "€", a no-break space, the euros with "." between thousands
// and "," before the cents: 150000 -> "€ 1.500,00", -250 -> "€ -2,50". The
// pages' euro function and the receipt's figures.
void appendDutchMoney(std::int64_t cents, std::string& out);
std::string dutchMoneyText(std::int64_t cents);

// An amount too large for 64 bits: a count or price no order may hold.
inline constexpr char kAmountOutOfRange[] = "the order's amount is out of range";

// price × count and that plus shipping; fails with kAmountOutOfRange when either
// leaves 64 bits.
base::Result<OrderAmounts, std::string> orderAmounts(std::int64_t price, std::int64_t count);

// The prices of the order's items plus shipping; fails with kAmountOutOfRange
// when the sum leaves 64 bits.
base::Result<std::int64_t, std::string> amountToPay(const orders::PreOrder& order);

}  // namespace preorder
