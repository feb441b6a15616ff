#pragma once
// Clock readings and the fixed text forms of times that several folders share.
#include <chrono>
#include <string>

namespace base {

using TimePoint = std::chrono::system_clock::time_point;

// The source of the current time. Production uses systemClock(); tests pass their own.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

// The real clock. Safe for concurrent use.
const Clock& systemClock();

// "YYYY/MM/DD HH:MM:SS" in the host's local time zone: the log-line prefix.
std::string logTimestamp(TimePoint t);

// The year of t in the host's local time zone, as four digits.
std::string localYear(TimePoint t);

}  // namespace base
