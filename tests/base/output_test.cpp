#include "base/output.hpp"

#include <gtest/gtest.h>


namespace {

TEST(Output, LogLineHasLocalTimestampAndOneLineFeed) {
  testing::internal::CaptureStderr();
  base::logLine("hello");
  base::logLine("already ended\n");
  std::string err = testing::internal::GetCapturedStderr();
  // "YYYY/MM/DD HH:MM:SS " is 20 characters.
  ASSERT_EQ(err.size(), 20 + 6 + 20 + 14) << err;
  EXPECT_EQ(err.substr(20, 6), "hello\n");
  EXPECT_EQ(err.substr(46), "already ended\n");
  for (std::size_t at : {std::size_t{0}, std::size_t{26}}) {
    std::string stamp = err.substr(at, 20);
    EXPECT_EQ(stamp.find_first_not_of("0123456789/: "), std::string::npos) << stamp;
    EXPECT_EQ(stamp[4], '/');
    EXPECT_EQ(stamp[10], ' ');
    EXPECT_EQ(stamp[13], ':');
    EXPECT_EQ(stamp[19], ' ');
  }
}

TEST(Output, PlainLineHasNoPrefix) {
  testing::internal::CaptureStdout();
  base::plainLine("Running...");
  base::plainText("no end");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Running...\nno end");
}

TEST(Output, FatalLogExitsWithStatusOne) {
  EXPECT_EXIT(base::fatalLog("broken tree"), testing::ExitedWithCode(1), "broken tree");
}

}  // namespace
