#include "base/output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "support/log_capture.hpp"

namespace {

// "YYYY/MM/DD HH:MM:SS " is 20 characters.
constexpr std::size_t kPrefixSize = 20;

// What `action` logged through a descriptor sink on a pipe, read by a thread of
// its own, so that writers block on a full pipe as they do on a slow journal.
std::string throughPipe(const std::function<void()>& action) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  });
  {
    base::ScopedLogSink sink(base::descriptorSink(ends[1]));
    action();
  }
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  return received;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Output, LogLineHasLocalTimestampAndOneLineFeed) {
  std::string err = throughPipe([] {
    base::logLine("hello");
    base::logLine("already ended\n");
  });
  ASSERT_EQ(err.size(), kPrefixSize + 6 + kPrefixSize + 14) << err;
  EXPECT_EQ(err.substr(20, 6), "hello\n");
  EXPECT_EQ(err.substr(46), "already ended\n");
  for (std::size_t at : {std::size_t{0}, std::size_t{26}}) {
    std::string stamp = err.substr(at, kPrefixSize);
    EXPECT_EQ(stamp.find_first_not_of("0123456789/: "), std::string::npos) << stamp;
    EXPECT_EQ(stamp[4], '/');
    EXPECT_EQ(stamp[10], ' ');
    EXPECT_EQ(stamp[13], ':');
    EXPECT_EQ(stamp[19], ' ');
  }
}

TEST(Output, ScopedSinksNestAndPutBackTheOneTheyReplaced) {
  testsupport::LogCapture outer;
  base::logLine("one");
  {
    testsupport::LogCapture inner;
    base::logf("two {}", 2);
    EXPECT_EQ(inner.text().substr(kPrefixSize), "two 2\n");
  }
  base::logLine("three");
  const std::vector<std::string> lines = linesOf(outer.text());
  ASSERT_EQ(lines.size(), 2u) << outer.text();
  EXPECT_EQ(lines[0].substr(kPrefixSize), "one");
  EXPECT_EQ(lines[1].substr(kPrefixSize), "three");
}

TEST(Output, ScopedSinksEndingOutOfOrderAbort) {
  EXPECT_DEATH(
      {
        auto outer = std::make_unique<testsupport::LogCapture>();
        testsupport::LogCapture inner;
        outer.reset();
      },
      "out of order");
}

// Lines far longer than a pipe takes in one atomic write, from many threads at
// once, to a descriptor and to a capture: each arrives whole.
TEST(Output, LinesOfConcurrentThreadsNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kLinesEach = 20;
  constexpr std::size_t kLineSize = 3 * PIPE_BUF;
  const auto logFromThreads = [] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        const std::string message(kLineSize, static_cast<char>('a' + t));
        for (int i = 0; i < kLinesEach; ++i) base::logLine(message);
      });
    }
    for (std::thread& thread : threads) thread.join();
  };
  std::string captured;
  {
    testsupport::LogCapture capture;
    logFromThreads();
    captured = capture.text();
  }
  for (const std::string& text : {throughPipe(logFromThreads), captured}) {
    const std::vector<std::string> lines = linesOf(text);
    ASSERT_EQ(lines.size(), std::size_t{kThreads * kLinesEach});
    for (const std::string& line : lines) {
      ASSERT_EQ(line.size(), kPrefixSize + kLineSize);
      const std::string message = line.substr(kPrefixSize);
      ASSERT_EQ(message, std::string(kLineSize, message[0])) << "lines mixed";
    }
  }
}

TEST(Output, PlainLineHasNoPrefix) {
  testing::internal::CaptureStdout();
  base::plainLine("Running...");
  base::plainText("no end");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Running...\nno end");
}

// The lines that end the process go to standard error even past a capture,
// which would end with the process unread.
TEST(Output, PanicAndFatalLinesReachStandardErrorPastACapture) {
  EXPECT_EXIT(
      {
        testsupport::LogCapture capture;
        base::writePanic("no root");
        base::fatalLog("broken tree");
      },
      testing::ExitedWithCode(1), "panic: no root\n[0-9/: ]{20}broken tree\n");
}

}  // namespace
