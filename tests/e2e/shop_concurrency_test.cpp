// Many buyers at once: every order and payment stored, one mail per paid payment.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/shop_site.hpp"

namespace {

constexpr int kBuyers = 50;

// Lambdas in both rounds capture the shop and the counters by reference, so the threads must be
// joined before this scope ends. The second round starts only after every order is in.
TEST(ShopConcurrency, FiftyOrdersAtOnceThenEachPaymentReportedPaidTwice) {
  testsupport::ShopSite shop;
  std::vector<std::thread> buyers;
  std::atomic<int> redirected{0};
  for (int i = 0; i < kBuyers; ++i) {
    buyers.emplace_back([&] {
      auto answer = shop.placeOrder(2);
      if (answer && answer->status == 302) ++redirected;
    });
  }
  for (auto& b : buyers) b.join();
  EXPECT_EQ(redirected, kBuyers);
  EXPECT_EQ(shop.query("SELECT count(*) FROM pre_orders")[0][0], std::to_string(kBuyers));
  EXPECT_EQ(shop.query("SELECT count(*) FROM items")[0][0], std::to_string(2 * kBuyers));
  auto payments = shop.query("SELECT mollie_payment_id FROM mollie_payments");
  // Stops here on a wrong count, before any provider thread exists; leaving the test with an
  // unjoined std::thread would terminate the process.
  ASSERT_EQ(payments.size(), static_cast<std::size_t>(kBuyers));

  std::vector<std::thread> provider;
  std::atomic<int> answered{0};
  for (const auto& row : payments) {
    // Set before this payment's thread starts, so both of its calls find it paid.
    shop.payments().setStatus(row[0], "paid");
    provider.emplace_back([&, id = row[0]] {
      for (int call = 0; call < 2; ++call) {
        auto answer = shop.request("POST", "/preorder/webhook", "id=" + id);
        if (answer && answer->status == 200) ++answered;
      }
    });
  }
  for (auto& p : provider) p.join();
  EXPECT_EQ(answered, 2 * kBuyers);
  EXPECT_EQ(shop.query("SELECT count(*) FROM mollie_payments WHERE status = 'paid'")[0][0],
            std::to_string(kBuyers));
  // 50 payments reported twice give 100 answers but 50 mails: the repeat sends none.
  EXPECT_EQ(shop.smtp().mails().size(), static_cast<std::size_t>(kBuyers));
}

}  // namespace
