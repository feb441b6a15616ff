/*
 * Breaks the time into the host's local calendar fields and prints them with fixed English name
 * tables, which tm_wday and tm_mon index from zero.
 */
#include "mail/internal/mail_date.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

namespace mail {
namespace {

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr long kSecondsPerMinute = 60;
constexpr long kMinutesPerHour = 60;

}  // namespace

std::string formatMailDate(base::TimePoint t) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm p{};
  localtime_r(&seconds, &p);
  long offsetMinutes = p.tm_gmtoff / kSecondsPerMinute;
  char sign = offsetMinutes < 0 ? '-' : '+';
  // The sign is taken before this, so quotient and remainder work on a non-negative number: -12600
  // seconds is -210 minutes, printed as "-0330".
  offsetMinutes = std::labs(offsetMinutes);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} {}{:02}{:02}", kWeekdays[p.tm_wday],
                     p.tm_mday, kMonths[p.tm_mon], p.tm_year + 1900, p.tm_hour, p.tm_min,
                     p.tm_sec, sign, offsetMinutes / kMinutesPerHour,
                     offsetMinutes % kMinutesPerHour);
}

}  // namespace mail
