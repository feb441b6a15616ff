#include "web/internal/server_loops.hpp"

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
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

// The scheduler state of thread `tid` of this process: 'R' running or ready,
// 'S' asleep in a wait, ...; '?' when it cannot be read.
char schedulerState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the name, which is in parentheses and may hold blanks.
  auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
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
  std::atomic<pid_t> tid{0};
  std::thread runner([&] { web::runLoop(loop, 20ms); });
  // The first handler starts the short spin that follows every piece of work.
  asio::post(loop, [&] { tid = ::gettid(); });
  ASSERT_TRUE(testsupport::waitFor([&] { return tid.load() != 0; }));
  // A loop that kept polling would be running or ready at every look, never
  // asleep; one that blocks stays asleep once its spin is over.
  ASSERT_TRUE(testsupport::waitFor([&] { return schedulerState(tid) == 'S'; }));
  for (int look = 0; look < 5; ++look) {
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(schedulerState(tid), 'S') << "look " << look;
  }
  std::atomic<bool> woke{false};
  asio::post(loop, [&] { woke = true; });
  EXPECT_TRUE(testsupport::waitFor([&] { return woke.load(); })) << "work from another thread wakes it";
  loop.stop();
  runner.join();
}

}  // namespace
