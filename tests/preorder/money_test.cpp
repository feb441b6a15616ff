/*
 * Checks the money texts and sums, all in whole cents, from the two written forms through the
 * order amounts to the bounds on the number of copies. Every test walks a table of cases, and the
 * tables lean on the ends of the signed 64-bit range, where a sum has to be refused instead of
 * wrapping round. orderAmounts and amountToPay must agree on one order: three copies at 1500 come
 * to 4750 in both.
 */
#include "preorder/money.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "preorder/internal/order_form.hpp"

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kCd = 1500;

// The plain form (appendMoney) and the Dutch one (appendDutchMoney: a comma,
// thousands by dots, a no-break space after the sign).
TEST(MoneyForms, WriteTheCentsGiven) {
  struct Case {
    void (*append)(std::int64_t, std::string&);
    std::int64_t cents;
    const char* want;
  };
  // The lowest 64-bit value has no positive counterpart, so a form that simply negated the cents
  // would overflow there.
  const Case cases[] = {
      {preorder::appendMoney, 1999, "€19.99"},
      {preorder::appendMoney, -250, "€-2.50"},
      {preorder::appendMoney, 0, "€0.00"},
      {preorder::appendMoney, -5, "€-0.05"},
      {preorder::appendMoney, 100, "€1.00"},
      // Beyond the exact range of a double: the digits are still the cents given.
      {preorder::appendMoney, kMax, "€92233720368547758.07"},
      {preorder::appendMoney, std::numeric_limits<std::int64_t>::min(), "€-92233720368547758.08"},
      {preorder::appendDutchMoney, 1500, "€\u00A015,00"},
      {preorder::appendDutchMoney, 1750, "€\u00A017,50"},
      {preorder::appendDutchMoney, 5, "€\u00A00,05"},
      {preorder::appendDutchMoney, -250, "€\u00A0-2,50"},
      {preorder::appendDutchMoney, 150000, "€\u00A01.500,00"},
      {preorder::appendDutchMoney, 123456789, "€\u00A01.234.567,89"},
      {preorder::appendDutchMoney, std::numeric_limits<std::int64_t>::min(), "€\u00A0-92.233.720.368.547.758,08"},
  };
  for (const Case& c : cases) {
    // Both forms append, so each case starts from an empty text.
    std::string out;
    c.append(c.cents, out);
    EXPECT_EQ(out, c.want) << c.cents;
  }
}

TEST(OrderAmounts, PriceTimesCopiesThenShippingOnce) {
  struct Case {
    std::int64_t price, count;
    std::optional<preorder::OrderAmounts> amounts;
  };
  // kMax / 2 + 1 is 2^62, so two copies come to 2^63, one past the largest value, before shipping
  // is added.
  const Case cases[] = {
      {kCd, 1, preorder::OrderAmounts{1500, 1750}},
      {kCd, 3, preorder::OrderAmounts{4500, 4750}},
      {kCd, preorder::kMaxCopies, preorder::OrderAmounts{150000, 150250}},
      {0, 2, preorder::OrderAmounts{0, preorder::kShippingCents}},
      {kMax - preorder::kShippingCents, 1, preorder::OrderAmounts{kMax - preorder::kShippingCents, kMax}},
      {kMax - preorder::kShippingCents + 1, 1, std::nullopt},  // the shipping leaves 64 bits
      {kMax / 2 + 1, 2, std::nullopt},                         // the product leaves 64 bits
      {kCd, kMax, std::nullopt},
  };
  for (const Case& c : cases) {
    base::Result<preorder::OrderAmounts, std::string> amounts = preorder::orderAmounts(c.price, c.count);
    // Ends the test on a mismatch, because the lines below read value() and c.amounts, which hold
    // something only when both sides succeeded.
    ASSERT_EQ(amounts.ok(), c.amounts.has_value()) << c.price << " x " << c.count;
    if (!amounts) {
      EXPECT_EQ(amounts.error(), preorder::kAmountOutOfRange);
      continue;
    }
    EXPECT_EQ(amounts.value().subtotal, c.amounts->subtotal) << c.price << " x " << c.count;
    EXPECT_EQ(amounts.value().total, c.amounts->total) << c.price << " x " << c.count;
  }
}

// Only the prices are filled in, one item for each; every other field keeps its default.
orders::PreOrder orderOf(std::vector<std::int64_t> prices) {
  orders::PreOrder order;
  for (std::int64_t price : prices) {
    orders::Item item;
    item.Product.Price = price;
    order.Items.push_back(item);
  }
  return order;
}

TEST(AmountToPay, EveryItemsPricePlusShippingOnce) {
  // Twice kMax / 2 is kMax - 1, which still fits, so in the last case it is the shipping that
  // overflows. In the case before it the items alone reach kMax - 249.
  const std::pair<std::vector<std::int64_t>, std::optional<std::int64_t>> cases[] = {
      {{}, preorder::kShippingCents},  // an order whose items could not be loaded
      {{kCd}, 1750},
      {{kCd, kCd, kCd}, 4750},
      {{kCd, 999}, 2749},
      {{kMax - preorder::kShippingCents}, kMax},
      {{kMax - preorder::kShippingCents, 1}, std::nullopt},
      {{kMax / 2, kMax / 2}, std::nullopt},
  };
  for (const auto& [prices, total] : cases) {
    base::Result<std::int64_t, std::string> paid = preorder::amountToPay(orderOf(prices));
    ASSERT_EQ(paid.ok(), total.has_value()) << prices.size() << " items";
    if (paid) {
      EXPECT_EQ(paid.value(), *total) << prices.size() << " items";
    }
  }
}

TEST(CopiesBounds, OnlyOneToTheMostCopiesMayBeOrdered) {
  const std::pair<std::int64_t, std::string_view> cases[] = {
      {std::numeric_limits<std::int64_t>::min(), preorder::kTooFewCopies},
      {-1, preorder::kTooFewCopies},
      {0, preorder::kTooFewCopies},
      {1, ""},
      {preorder::kMaxCopies, ""},
      {preorder::kMaxCopies + 1, preorder::kTooManyCopies},
      {kMax, preorder::kTooManyCopies},
  };
  for (const auto& [count, message] : cases) {
    // An empty message stands for an accepted count.
    EXPECT_EQ(preorder::countRefusal(count).message, message) << count;
  }
}

}  // namespace
