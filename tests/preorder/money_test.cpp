#include "preorder/money.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "preorder/internal/order_form.hpp"

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kCd = 1500;

TEST(MoneyForms, EurosWithTwoDecimals) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1999, "€19.99"},
      {-250, "€-2.50"},
      {0, "€0.00"},
      {-5, "€-0.05"},
      {100, "€1.00"},
      // Beyond the exact range of a double: the digits are still the cents given.
      {std::numeric_limits<std::int64_t>::max(), "€92233720368547758.07"},
      {std::numeric_limits<std::int64_t>::min(), "€-92233720368547758.08"},
  };
  for (const auto& [cents, want] : cases) {
    std::string out;
    preorder::appendMoney(cents, out);
    EXPECT_EQ(out, want) << cents;
  }
}

TEST(MoneyForms, DutchWithCommaAndNoBreakSpace) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1500, "€\u00A015,00"},
      {1750, "€\u00A017,50"},
      {5, "€\u00A00,05"},
      {-250, "€\u00A0-2,50"},
      {150000, "€\u00A01.500,00"},
      {123456789, "€\u00A01.234.567,89"},
      {std::numeric_limits<std::int64_t>::min(), "€\u00A0-92.233.720.368.547.758,08"},
  };
  for (const auto& [cents, want] : cases) {
    std::string out;
    preorder::appendDutchMoney(cents, out);
    EXPECT_EQ(out, want) << cents;
  }
}

TEST(OrderAmounts, PriceTimesCopiesThenShippingOnce) {
  struct Case {
    std::int64_t price, count;
    std::optional<preorder::OrderAmounts> amounts;
  };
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
    ASSERT_EQ(amounts.ok(), c.amounts.has_value()) << c.price << " x " << c.count;
    if (!amounts) {
      EXPECT_EQ(amounts.error(), preorder::kAmountOutOfRange);
      continue;
    }
    EXPECT_EQ(amounts.value().subtotal, c.amounts->subtotal) << c.price << " x " << c.count;
    EXPECT_EQ(amounts.value().total, c.amounts->total) << c.price << " x " << c.count;
  }
}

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
    EXPECT_EQ(preorder::countRefusal(count).message, message) << count;
  }
}

}  // namespace
