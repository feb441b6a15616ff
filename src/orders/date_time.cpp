/*
 * Converts an instant with its UTC offset to and from text. Stored text is written in UTC, whereas
 * log and display text shift the instant by the offset first. Parsing moves a Reader through date,
 * time of day and zone in turn and ends in local(), so a parsed value carries the local offset for
 * that instant, not the one written. An unset value has fixed texts of its own, empty for display.
 */
#include "orders/date_time.hpp"

#include <fmt/format.h>

#include <charconv>
#include <ctime>

namespace orders {
namespace {

using std::chrono::days;
using std::chrono::nanoseconds;
using std::chrono::seconds;

constexpr char kZeroStoredText[] = "0001-01-01 00:00:00.000000000+00:00";
constexpr char kZeroLogText[] = "0000-00-00 00:00:00";
// Nanosecond time points of the system clock reach about 292 years either side of 1970.
constexpr int kFirstYear = 1678;
constexpr int kLastYear = 2261;

// Taken for the instant itself, since summer and winter time differ within one zone.
seconds localOffsetAt(base::TimePoint instant) {
  std::time_t t = std::chrono::system_clock::to_time_t(instant);
  std::tm parts{};
  localtime_r(&t, &parts);
  return seconds(parts.tm_gmtoff);
}

struct CivilParts {
  std::chrono::year_month_day date;
  std::chrono::hh_mm_ss<nanoseconds> time;
};

CivilParts civil(base::TimePoint instant, seconds offset) {
  auto shifted = std::chrono::sys_time<nanoseconds>(instant.time_since_epoch()) + offset;
  // Rounding down, not toward zero, keeps the time of day non-negative before 1970: one second
  // before the epoch becomes 1969-12-31 23:59:59.
  auto day = std::chrono::floor<days>(shifted);
  return {std::chrono::year_month_day(day), std::chrono::hh_mm_ss<nanoseconds>(shifted - day)};
}

std::string dateAndSeconds(const CivilParts& p) {
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", static_cast<int>(p.date.year()),
                     static_cast<unsigned>(p.date.month()), static_cast<unsigned>(p.date.day()),
                     p.time.hours().count(), p.time.minutes().count(), p.time.seconds().count());
}

// A cursor over the stored text; every reader returns false on a mismatch.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool done() const { return text_.empty(); }
  bool peek(char c) const { return !text_.empty() && text_.front() == c; }
  bool skip(char c) {
    if (!peek(c)) return false;
    text_.remove_prefix(1);
    return true;
  }
  // All digits are checked before anything is consumed, so a mismatch leaves both the cursor and
  // `out` as they were.
  bool digits(std::size_t count, int& out) {
    if (text_.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
      if (text_[i] < '0' || text_[i] > '9') return false;
    }
    std::from_chars(text_.data(), text_.data() + count, out);
    text_.remove_prefix(count);
    return true;
  }
  // Up to nine digits count; further digits are read and dropped.
  nanoseconds fraction() {
    std::int64_t value = 0;
    int used = 0;
    while (!text_.empty() && text_.front() >= '0' && text_.front() <= '9') {
      if (used < 9) {
        value = value * 10 + (text_.front() - '0');
        ++used;
      }
      text_.remove_prefix(1);
    }
    // Pads to nanoseconds: ".5" reads 5 with one digit used, and eight more tens make 500000000.
    for (; used < 9; ++used) value *= 10;
    return nanoseconds(value);
  }

 private:
  std::string_view text_;
};

// Must use up the rest of the text. No zone and "Z" both mean UTC; "-0530" and "-05:30" both give
// -(5 * 3600 + 30 * 60) = -19800 seconds.
bool readZone(Reader& in, seconds& offset) {
  offset = seconds(0);
  if (in.done() || in.skip('Z')) return in.done();
  int sign = in.skip('+') ? 1 : (in.skip('-') ? -1 : 0);
  int hours = 0;
  int minutes = 0;
  if (sign == 0 || !in.digits(2, hours)) return false;
  in.skip(':');
  if (!in.digits(2, minutes) || !in.done()) return false;
  offset = seconds(sign * (hours * 3600 + minutes * 60));
  return true;
}

bool readTimeOfDay(Reader& in, seconds& clock, nanoseconds& fraction) {
  int h = 0;
  int m = 0;
  int s = 0;
  if (!in.digits(2, h) || !in.skip(':') || !in.digits(2, m)) return false;
  if (in.skip(':') && !in.digits(2, s)) return false;
  if (in.skip('.')) fraction = in.fraction();
  // Second 60 is let through, as in a leap second: 23:59:60 makes 86400, which is midnight of the
  // next day.
  if (h > 23 || m > 59 || s > 60) return false;
  clock = seconds(h * 3600 + m * 60 + s);
  return true;
}

}  // namespace

DateTime::DateTime(base::TimePoint instant, seconds utcOffset)
    : set_(true), instant_(instant), offset_(utcOffset) {}

DateTime DateTime::local(base::TimePoint instant) { return {instant, localOffsetAt(instant)}; }

std::string DateTime::storedText() const {
  if (!set_) return kZeroStoredText;
  CivilParts utc = civil(instant_, seconds(0));
  // Fixed width and a single zone make stored texts sort in time order.
  return fmt::format("{}.{:09}+00:00", dateAndSeconds(utc), utc.time.subseconds().count());
}

std::optional<DateTime> DateTime::parseStored(std::string_view text) {
  if (text == kZeroStoredText) return DateTime();
  Reader in(text);
  int y = 0;
  int mo = 0;
  int d = 0;
  if (!in.digits(4, y) || !in.skip('-') || !in.digits(2, mo) || !in.skip('-') || !in.digits(2, d)) {
    return std::nullopt;
  }
  std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(mo), std::chrono::day(d)};
  if (!date.ok()) return std::nullopt;
  seconds clock(0);
  nanoseconds fraction(0);
  seconds offset(0);
  if (!in.done()) {
    if (!in.skip(' ') && !in.skip('T')) return std::nullopt;
    if (!readTimeOfDay(in, clock, fraction) || !readZone(in, offset)) return std::nullopt;
  }
  // Recognises the unset value in other spellings: 0001-01-01 01:00:00+01:00 is midnight UTC, as
  // clock and offset are both 3600. This has to come before the year check, which would refuse
  // year 1.
  if (y == 1 && mo == 1 && d == 1 && clock == offset && fraction == nanoseconds(0)) return DateTime();
  if (y < kFirstYear || y > kLastYear) return std::nullopt;
  auto utc = std::chrono::sys_days(date) + clock - offset;
  return local(base::TimePoint(std::chrono::duration_cast<base::TimePoint::duration>(
      utc.time_since_epoch() + fraction)));
}

std::string DateTime::logText() const {
  if (!set_) return kZeroLogText;
  return dateAndSeconds(civil(instant_, offset_));
}

std::string DateTime::displayText() const {
  if (!set_) return {};
  auto minutes = std::chrono::duration_cast<std::chrono::minutes>(offset_).count();
  // The sign is taken off first, as quotient and remainder of a negative count would be negative
  // too: -19800 seconds is -330 minutes, shown as -0530.
  char sign = minutes < 0 ? '-' : '+';
  if (minutes < 0) minutes = -minutes;
  return fmt::format("{} {}{:02}{:02}", logText(), sign, minutes / 60, minutes % 60);
}

}  // namespace orders
