#include "web/internal/loop_runner.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "support/process.hpp"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A bound on waiting for a thread that should end at once, far above any real
// delay: reaching it means the thread would never have ended.
constexpr auto kNeverEnds = 30s;

std::chrono::nanoseconds cpuTimeOf(std::thread& thread) {
  clockid_t clock;
  timespec used{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0) {
    ADD_FAILURE() << "cannot read the thread's CPU time";
  }
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

TEST(LoopRunner, StopEndsTheLoopWhileWorkKeepsArrivingAndDuringTheSpin) {
  asio::io_context loop(1);
  auto guard = asio::make_work_guard(loop);
  std::atomic<int> runs{0};
  std::function<void()> again = [&] {
    ++runs;
    asio::post(loop, again);
  };
  asio::post(loop, again);
  // With a spin of an hour only the stop can end the loop.
  auto finished = std::async(std::launch::async, [&] { web::runLoop(loop, std::chrono::hours(1)); });
  ASSERT_TRUE(testsupport::waitFor([&] { return runs.load() > 1000; }));
  loop.stop();
  EXPECT_EQ(finished.wait_for(kNeverEnds), std::future_status::ready);
}

TEST(LoopRunner, AnIdleLoopBlocksInsteadOfSpinning) {
  asio::io_context loop(1);
  auto guard = asio::make_work_guard(loop);
  std::atomic<bool> ran{false};
  std::thread runner([&] { web::runLoop(loop, 20ms); });
  asio::post(loop, [&] { ran = true; });
  ASSERT_TRUE(testsupport::waitFor([&] { return ran.load(); }));
  std::this_thread::sleep_for(50ms);  // past the spin: the loop is idle from here on
  const auto before = cpuTimeOf(runner);
  std::this_thread::sleep_for(300ms);
  const auto idleCpu = cpuTimeOf(runner) - before;
  // A loop that kept polling would use about the whole 300 ms.
  EXPECT_LT(idleCpu, 100ms);
  std::atomic<bool> woke{false};
  asio::post(loop, [&] { woke = true; });
  EXPECT_TRUE(testsupport::waitFor([&] { return woke.load(); })) << "work from another thread wakes it";
  loop.stop();
  runner.join();
}

}  // namespace
