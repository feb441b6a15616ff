// A provider that keeps buyers waiting must not hold up the public pages, nor
// queue the buyers behind each other.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/shop_site.hpp"

namespace {

constexpr int kWaitingBuyers = 20;
constexpr auto kProviderDelay = std::chrono::seconds(4);
// Only bounds a broken run: whether buyers queue shows in `done`, not in time.
constexpr auto kArrivalLimit = std::chrono::seconds(60);

TEST(SlowProvider, PublicPagesAnswerWhileBuyersWait) {
  testsupport::ShopSite shop;
  for (int i = 0; i < kWaitingBuyers; ++i) {
    shop.payments().queueAnswer(standins::ScriptedAnswer::usualAfter(kProviderDelay));
  }
  std::atomic<int> done{0};
  // Joined on every way out of the test, also after a failed assertion.
  std::vector<std::jthread> buyers;
  for (int i = 0; i < kWaitingBuyers; ++i) {
    buyers.emplace_back([&] {
      auto answer = shop.placeOrder(1);
      EXPECT_TRUE(answer && answer->status == 302);
      ++done;
    });
  }
  // Every buyer's request reaches the provider before any answer came back: none
  // waited in a queue behind another.
  ASSERT_TRUE(shop.payments().waitForRequests(kWaitingBuyers, kArrivalLimit));
  EXPECT_EQ(done, 0) << "a buyer's request reached the provider only after another's answer";

  auto started = std::chrono::steady_clock::now();
  auto albums = shop.request("GET", "/albums");
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(albums);
  EXPECT_EQ(albums->status, 200);
  EXPECT_EQ(done, 0) << "the album list came back only after a buyer's payment";
  std::cout << "GET /albums with " << kWaitingBuyers << " buyers waiting on the provider: "
            << std::chrono::duration_cast<std::chrono::microseconds>(took).count() << " us\n";
  buyers.clear();
  EXPECT_EQ(done, kWaitingBuyers);
}

}  // namespace
