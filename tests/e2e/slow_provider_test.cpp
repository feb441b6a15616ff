// A provider that keeps buyers waiting must not hold up the public pages, nor
// queue the buyers behind each other.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/shop_site.hpp"

namespace {

constexpr int kWaitingBuyers = 20;
constexpr auto kProviderDelay = std::chrono::seconds(4);

TEST(SlowProvider, PublicPagesAnswerWhileBuyersWait) {
  testsupport::ShopSite shop;
  for (int i = 0; i < kWaitingBuyers; ++i) {
    shop.payments().queueAnswer(standins::ScriptedAnswer::usualAfter(kProviderDelay));
  }
  std::atomic<int> done{0};
  std::vector<std::thread> buyers;
  for (int i = 0; i < kWaitingBuyers; ++i) {
    buyers.emplace_back([&] {
      auto answer = shop.placeOrder(1);
      EXPECT_TRUE(answer && answer->status == 302);
      ++done;
    });
  }
  // Every buyer's request reaches the provider: none waits in a queue behind another.
  ASSERT_TRUE(shop.payments().waitForRequests(kWaitingBuyers, std::chrono::seconds(3)));

  auto started = std::chrono::steady_clock::now();
  auto albums = shop.request("GET", "/albums");
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(albums);
  EXPECT_EQ(albums->status, 200);
  EXPECT_EQ(done, 0) << "the album list came back only after a buyer's payment";
  std::cout << "GET /albums with " << kWaitingBuyers << " buyers waiting on the provider: "
            << std::chrono::duration_cast<std::chrono::microseconds>(took).count() << " us\n";
  for (auto& b : buyers) b.join();
  EXPECT_EQ(done, kWaitingBuyers);
}

}  // namespace
