#pragma once
// A settable clock and a time-zone switch for tests of stored and logged times.
#include <chrono>
#include <cstdlib>
#include <ctime>

#include "base/time_format.hpp"

namespace orderstest {

class ManualClock final : public base::Clock {
 public:
  explicit ManualClock(base::TimePoint start) : now_(start) {}
  base::TimePoint now() const override { return now_; }
  void advance(std::chrono::nanoseconds step) { now_ += step; }

 private:
  base::TimePoint now_;
};

// 2026-12-20 04:20:23.123456789 UTC.
inline base::TimePoint sampleInstant() {
  using namespace std::chrono;
  auto t = sys_days(year(2026) / 12 / 20) + hours(4) + minutes(20) + seconds(23) +
           nanoseconds(123456789);
  return base::TimePoint(duration_cast<base::TimePoint::duration>(t.time_since_epoch()));
}

// Sets TZ for the life of the object.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) { use(zone); }
  ~ZoneGuard() {
    unsetenv("TZ");
    tzset();
  }
  void use(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
};

}  // namespace orderstest
