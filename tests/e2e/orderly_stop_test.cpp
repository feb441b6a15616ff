// The stop after an interrupt: orders being placed finish, nothing new starts,
// and what outlasts the grace is abandoned without holding the stop up.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "e2e/shop_site.hpp"
#include "support/log_capture.hpp"

namespace {

// How many of this process's descriptors are open on files whose path begins
// with `prefix` (the database and SQLite's journal beside it).
int openDescriptorsOn(const std::string& prefix) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A descriptor can be closed between the listing and the reading of its link; the error_code
    // form skips it instead of throwing.
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().starts_with(prefix)) ++count;
  }
  return count;
}

// Places `count` orders at once, one thread each. `answers` gets its full size before the first
// thread starts, so each thread writes its own slot without a lock; read them only after join().
struct Buyers {
  std::vector<std::thread> threads;
  std::vector<std::optional<testsupport::HttpAnswer>> answers;

  Buyers(testsupport::ShopSite& shop, int count, int copies) : answers(count) {
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&shop, this, i, copies] { answers[i] = shop.placeOrder(copies); });
    }
  }
  void join() {
    for (auto& t : threads) t.join();
    threads.clear();
  }
  // Also joins when a failed ASSERT leaves the test early, since destroying a joinable thread
  // would end the program. After an explicit join() the list is empty and this does nothing.
  ~Buyers() { join(); }
};

TEST(OrderlyStop, OrdersInFlightFinishBeforeTheStoreCloses) {
  constexpr int kBuyers = 10;
  testsupport::ShopSite shop;
  for (int i = 0; i < kBuyers; ++i) {
    // Each payment request is held for 800 ms, so the orders are still under way when the stop
    // begins.
    shop.payments().queueAnswer(standins::ScriptedAnswer::usualAfter(std::chrono::milliseconds(800)));
  }
  Buyers buyers(shop, kBuyers, 3);
  // The stop may only begin once all ten orders have reached the provider; an order arriving later
  // would be refused rather than finished.
  ASSERT_TRUE(shop.payments().waitForRequests(kBuyers, std::chrono::seconds(10)));
  EXPECT_TRUE(shop.site().stop(std::chrono::seconds(20)));
  EXPECT_FALSE(std::filesystem::exists(shop.socketPath()));
  buyers.join();
  for (const auto& answer : buyers.answers) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 302);
    EXPECT_EQ(answer->header("Connection"), "close");
  }
  EXPECT_EQ(shop.query("SELECT count(*) FROM mollie_payments"),
            (std::vector<std::vector<std::string>>{{std::to_string(kBuyers)}}));
  // Ten buyers with three copies each make 30 item rows, one per copy.
  EXPECT_EQ(shop.query("SELECT count(*) FROM items"),
            (std::vector<std::vector<std::string>>{{std::to_string(3 * kBuyers)}}));
}

TEST(OrderlyStop, TheDatabaseFileIsClosedOnceTheStopEnds) {
  testsupport::ShopSite shop;
  ASSERT_EQ(shop.request("GET", "/preorder")->status, 200);
  // The links under /proc hold resolved paths, so the prefix must be canonical too, or a symlink
  // in the temp path would make the count 0.
  const std::string database = std::filesystem::canonical(shop.root().file("data/db/data.db"));
  ASSERT_GT(openDescriptorsOn(database), 0) << "the running site keeps its database open";
  EXPECT_TRUE(shop.site().stop(std::chrono::seconds(5)));
  EXPECT_EQ(openDescriptorsOn(database), 0);
}

TEST(OrderlyStop, RequestsOutlastingTheGraceAreAbandonedAndStillAnsweredOrClosed) {
  testsupport::ShopSite shop;
  // The provider takes two seconds against a grace of 50 ms, so the order is sure to outlast the
  // stop.
  shop.payments().queueAnswer(standins::ScriptedAnswer::usualAfter(std::chrono::seconds(2)));
  Buyers buyers(shop, 1, 1);
  ASSERT_TRUE(shop.payments().waitForRequests(1, std::chrono::seconds(10)));
  testsupport::LogCapture capture;
  const bool finished = shop.site().stop(std::chrono::milliseconds(50));
  std::string log = capture.text();
  EXPECT_FALSE(finished);
  EXPECT_NE(log.find("abandoned"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(shop.socketPath()));
  buyers.join();
  // The abandoned request still runs to its end while the process lives.
  ASSERT_TRUE(buyers.answers[0]);
  EXPECT_EQ(buyers.answers[0]->status, 302);
}

}  // namespace
