/*
 * Takes one pool through growth, idling and renewed work, judging it by counters outside the pool.
 * Tasks spin on a shared flag, which holds the threads at their peak until the test has counted
 * them.
 */
#include "web/internal/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "support/process.hpp"

namespace {

TEST(WorkerPool, GrowsToTheBoundThenShrinksToTheCoreWhenIdle) {
  web::WorkerLimits limits;
  limits.maxThreads = 6;
  limits.coreThreads = 2;
  limits.maxQueued = 10;
  limits.idleLinger = std::chrono::milliseconds(20);
  // The threads alive, counted where the pool starts them and where they end.
  std::atomic<int> alive{0};
  auto countingStarter = [&alive](std::function<void()> body) {
    // Counted before the thread exists, so a started thread is never missed; the matching
    // decrement waits until the pool's body returns.
    ++alive;
    return std::thread([&alive, body = std::move(body)] {
      body();
      --alive;
    });
  };
  web::WorkerPool pool(limits, countingStarter);
  std::atomic<bool> release{false};
  std::atomic<int> running{0}, done{0};
  // Eight tasks against six threads leave two queued, within the limit of ten, so every submit
  // must succeed.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(pool.submit([&] {
      ++running;
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++done;
    }));
  }
  ASSERT_TRUE(testsupport::waitFor([&] { return running.load() == 6; }));
  EXPECT_EQ(alive.load(), 6) << "two tasks wait in the queue";
  release = true;
  ASSERT_TRUE(testsupport::waitFor([&] { return done.load() == 8; }));
  // Threads end only after idling, hence the polling.
  EXPECT_TRUE(testsupport::waitFor([&] { return alive.load() == 2; })) << alive.load();
  // The threads that ended are replaced when work comes again.
  std::atomic<int> later{0};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(pool.submit([&] { ++later; }));
  EXPECT_TRUE(testsupport::waitFor([&] { return later.load() == 4; }));
}

}  // namespace
