/*
 * Pins the text forms of orders::DateTime and the way stored text is read back. Stored text is in
 * UTC with a fixed width, while the log and display forms use the local zone, so the tests set TZ
 * through ZoneGuard before they convert. Reading accepts several shapes and offsets, reduces them
 * to one instant and gives the result the local offset.
 */
#include "orders/date_time.hpp"

#include <gtest/gtest.h>


#include "orders/clock_fixture.hpp"

namespace {

using namespace std::chrono;

base::TimePoint utc(int y, unsigned mo, unsigned d, int h, int mi, int s, long ns = 0) {
  return base::TimePoint(duration_cast<base::TimePoint::duration>(
      (sys_days(year(y) / month(mo) / day(d)) + hours(h) + minutes(mi) + seconds(s) +
       nanoseconds(ns))
          .time_since_epoch()));
}

using orderstest::ZoneGuard;

TEST(DateTime, StoredTextIsUtcWithNineFractionDigits) {
  ZoneGuard zone("Europe/Amsterdam");
  auto t = orders::DateTime::local(utc(2026, 12, 20, 4, 20, 23, 123456789));
  EXPECT_EQ(t.utcOffset(), hours(1));
  EXPECT_EQ(t.storedText(), "2026-12-20 04:20:23.123456789+00:00");
  EXPECT_EQ(t.logText(), "2026-12-20 05:20:23");
  EXPECT_EQ(t.displayText(), "2026-12-20 05:20:23 +0100");
  // Amsterdam is two hours ahead in July, yet the stored text remains at +00:00. Five nanoseconds
  // are padded to nine digits to keep the width fixed.
  EXPECT_EQ(orders::DateTime::local(utc(2026, 7, 1, 0, 0, 0, 5)).storedText(),
            "2026-07-01 00:00:00.000000005+00:00");
}

TEST(DateTime, ZeroValueForms) {
  orders::DateTime zero;
  EXPECT_TRUE(zero.isZero());
  EXPECT_EQ(zero.logText(), "0000-00-00 00:00:00");
  EXPECT_EQ(zero.displayText(), "");
  EXPECT_EQ(orders::DateTime::parseStored(zero.storedText()), zero);
  EXPECT_EQ(orders::DateTime::parseStored("0001-01-01 00:00:00+00:00"), zero);
}

TEST(DateTime, ReadingAcceptsAnyOffsetAndKeepsTheLocalZone) {
  ZoneGuard zone("Europe/Amsterdam");
  struct Case {
    const char* text;
    base::TimePoint instant;
  };
  // The offset is subtracted to reach UTC: 05:50 at +0130 is 04:20. Text without an offset counts
  // as UTC, missing time parts are zero, and digits after the ninth are cut off, not rounded.
  const Case cases[] = {
      {"2026-12-20 04:20:23.123456789+00:00", utc(2026, 12, 20, 4, 20, 23, 123456789)},
      {"2026-12-20 05:20:23.5+01:00", utc(2026, 12, 20, 4, 20, 23, 500000000)},
      {"2026-12-19 23:20:23-05:00", utc(2026, 12, 20, 4, 20, 23)},
      {"2026-12-20T04:20:23Z", utc(2026, 12, 20, 4, 20, 23)},
      {"2026-12-20 04:20:23", utc(2026, 12, 20, 4, 20, 23)},
      {"2026-12-20 05:50+0130", utc(2026, 12, 20, 4, 20, 0)},
      {"2026-12-20", utc(2026, 12, 20, 0, 0, 0)},
      {"2026-12-20 04:20:23.1234567891234+00:00", utc(2026, 12, 20, 4, 20, 23, 123456789)},
  };
  for (const Case& c : cases) {
    auto parsed = orders::DateTime::parseStored(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->instant(), c.instant) << c.text;
    EXPECT_EQ(parsed->utcOffset(), hours(1)) << c.text;
  }
}

TEST(DateTime, MalformedTextIsRejected) {
  // The last text is well formed, but a 64-bit count of nanoseconds since 1970 ends in the year
  // 2262.
  for (const char* text : {"", "yesterday", "2026-13-01 00:00:00", "2026-02-30", "2026-12-20 25:00",
                           "2026-12-20 04:20:23+1", "2026-12-20 04:20:23 UTC", "9999-01-01"}) {
    EXPECT_FALSE(orders::DateTime::parseStored(text)) << text;
  }
}

TEST(DateTime, StoredTextOrderIsTimeOrderAcrossZoneChanges) {
  // One nanosecond apart. In local time the earlier instant would read March 29 in the first zone
  // and the later one March 28 in the second, so the text order holds because both are written in
  // UTC with equal width.
  base::TimePoint earlier = utc(2026, 3, 29, 0, 59, 59, 999999999);
  base::TimePoint later = utc(2026, 3, 29, 1, 0, 0);
  std::string first;
  {
    ZoneGuard zone("Pacific/Kiritimati");  // UTC+14
    first = orders::DateTime::local(earlier).storedText();
  }
  ZoneGuard zone("America/Los_Angeles");
  std::string second = orders::DateTime::local(later).storedText();
  EXPECT_LT(first, second);
}

}  // namespace
