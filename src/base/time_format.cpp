/*
 * Supplies the real clock and formats time points in the local zone. Both formatters go through
 * localParts, where localtime_r fills a local struct, so concurrent callers share no result
 * buffer.
 */
#include "base/time_format.hpp"

#include <fmt/format.h>

#include <ctime>

namespace base {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
};

std::tm localParts(TimePoint t) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  return parts;
}

}  // namespace

const Clock& systemClock() {
  static const SystemClock clock;
  return clock;
}

std::string logTimestamp(TimePoint t) {
  std::tm p = localParts(t);
  // tm_year counts from 1900 and tm_mon from 0: 124 and 2 print as "2024/03".
  return fmt::format("{:04}/{:02}/{:02} {:02}:{:02}:{:02}", p.tm_year + 1900, p.tm_mon + 1,
                     p.tm_mday, p.tm_hour, p.tm_min, p.tm_sec);
}

std::string localYear(TimePoint t) { return fmt::format("{:04}", localParts(t).tm_year + 1900); }

}  // namespace base
