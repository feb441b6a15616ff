#include "app/internal/local_year.hpp"

#include <ctime>

namespace app {
namespace {

// The first instant of local year `year` (midnight of 1 January, local time).
base::TimePoint startOfLocalYear(int year) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mday = 1;
  parts.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&parts));
}

struct KnownYear {
  base::TimePoint from = base::TimePoint::max();
  base::TimePoint until = base::TimePoint::min();
  int year = 0;
};

}  // namespace

int localYearOf(base::TimePoint t) {
  thread_local KnownYear known;
  if (t >= known.from && t < known.until) return known.year;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm parts{};
  localtime_r(&seconds, &parts);
  const int year = parts.tm_year + 1900;
  known = {startOfLocalYear(year), startOfLocalYear(year + 1), year};
  // to_time_t drops the fraction of a second; the bounds never cut a second in two.
  if (t < known.from || t >= known.until) known = {t, t, year};
  return year;
}

}  // namespace app
