/*
 * Runs eight threads against one shared store, each placing fifty complete orders, to show that
 * simultaneous writers neither lose rows nor get errors. Every order goes through the same
 * sequence of inserting the order, its items, a reload and the payment, with later rows linked by
 * the order's ID. Results are collected in the threads and judged after they have all been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "orders/statements.hpp"
#include "orders/store_fixture.hpp"

namespace {

using orderstest::StoreTest;

constexpr int kBuyers = 8;
constexpr int kOrdersEach = 50;
constexpr int kCopies = 3;
constexpr std::int64_t kPrice = 1500;

TEST_F(StoreTest, ConcurrentOrdersAreAllStoredWithoutBusyErrors) {
  auto store = open();
  addShopProduct(kPrice);
  std::atomic<int> failures{0};
  std::vector<std::string> firstFailure(kBuyers);
  auto buyer = [&](int who) {
    for (int n = 0; n < kOrdersEach; ++n) {
      std::vector<orders::Status> outcomes;
      orders::PreOrder order;
      order.Name = "buyer " + std::to_string(who);
      outcomes.push_back(orders::insertPreOrder(*store, order));
      for (int c = 0; c < kCopies; ++c) {
        orders::Item item;
        item.ProductID = orders::kShopProductId;
        item.PreOrderID = order.ID;
        outcomes.push_back(orders::insertItem(*store, item));
      }
      outcomes.push_back(orders::loadOrderWithItems(*store, order));
      orders::MolliePayment payment;
      payment.MolliePaymentID = "tr_" + std::to_string(who) + "_" + std::to_string(n);
      // 3 * 1500 + 250 = 4750, the amount that the payment count below searches for.
      payment.Amount = kCopies * kPrice + 250;
      payment.PreOrderID = order.ID;
      outcomes.push_back(orders::insertPayment(*store, payment));
      for (const orders::Status& outcome : outcomes) {
        // The counter rises just for failed outcomes, and the atomic increment lets a single
        // thread see 0. That thread alone writes a message, so the shared vector needs no lock.
        if (!outcome && failures++ == 0) firstFailure[who] = outcome.error().message();
      }
    }
  };
  std::vector<std::thread> threads;
  for (int who = 0; who < kBuyers; ++who) threads.emplace_back(buyer, who);
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(failures.load(), 0) << testing::PrintToString(firstFailure);
  for (const orderstest::Entry& entry : entries()) EXPECT_TRUE(entry.error.empty()) << entry.raw;
  const int orders = kBuyers * kOrdersEach;
  EXPECT_EQ(text("SELECT count(*) FROM pre_orders"), std::to_string(orders));
  EXPECT_EQ(text("SELECT count(*) FROM items"), std::to_string(orders * kCopies));
  EXPECT_EQ(text("SELECT count(*) FROM mollie_payments WHERE amount = 4750"), std::to_string(orders));
  // The totals of 400 orders and 1200 items could still be right with rows attached to the wrong
  // order, so this counts orders that have exactly three items and one payment.
  EXPECT_EQ(text("SELECT count(*) FROM pre_orders o WHERE (SELECT count(*) FROM items i WHERE "
                 "i.pre_order_id = o.id) = 3 AND (SELECT count(*) FROM mollie_payments p WHERE "
                 "p.pre_order_id = o.id) = 1"),
            std::to_string(orders));
}

}  // namespace
