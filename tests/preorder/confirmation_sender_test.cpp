/*
 * Checks the wait between attempts against a table: it doubles with each failure, from 1 minute to
 * 32 at the sixth.
 */
#include "preorder/confirmation_sender.hpp"

#include <gtest/gtest.h>

namespace {

using std::chrono::minutes;

TEST(RetryDelay, DoublesFromOneMinuteAndStopsAtAnHour) {
  struct Case {
    std::int64_t failedAttempts;
    std::chrono::seconds delay;
  };
  // The seventh would be 64 minutes, so the cap applies. INT64_MAX shows the doubling must not
  // overflow; zero and negative counts get the first delay.
  const Case cases[] = {
      {1, minutes(1)},  {2, minutes(2)},  {3, minutes(4)},   {6, minutes(32)},
      {7, minutes(60)}, {8, minutes(60)}, {64, minutes(60)}, {INT64_MAX, minutes(60)},
      {0, minutes(1)},  {-5, minutes(1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(preorder::retryDelay(c.failedAttempts), c.delay) << c.failedAttempts;
  }
}

}  // namespace
