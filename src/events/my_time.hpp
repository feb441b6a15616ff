#pragma once
// MyTime: the date of a show, an instant plus the UTC offset it is shown in,
// with the two Dutch display forms the pages use. A plain value, copied freely.
#include <chrono>
#include <compare>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace events {

// Why a date text was refused, e.g. `date "2022-02-29": no such day in that month`.
struct DateError {
  std::string text;
};

class MyTime {
 public:
  // 0001-01-01 00:00:00 UTC: what a failed parse yields, before every real date.
  static constexpr std::chrono::sys_seconds kZeroInstant{
      std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1}};

  MyTime() = default;
  explicit MyTime(std::chrono::sys_seconds instant,
                  std::chrono::seconds utcOffset = std::chrono::seconds{0})
      : instant_(instant), utcOffset_(utcOffset) {}

  std::chrono::sys_seconds instant() const { return instant_; }
  std::chrono::seconds utcOffset() const { return utcOffset_; }
  bool isZero() const { return instant_ == kZeroInstant; }

  // Reads "YYYY-MM-DD" (double quotes at either end stripped) as midnight UTC.
  // On failure returns the error and leaves the value unchanged.
  base::Status<DateError> ParseDate(std::string_view text);

  // The two display forms, appended to `out` (the templates' Format and Title),
  // both in the value's offset:
  // "05 Mrt 2022": two-digit day, short month name, four-digit year;
  void appendFormat(std::string& out) const;
  // "Maart 2022": long month name and four-digit year.
  void appendTitle(std::string& out) const;
  // The forms Dutch readers expect, for the page functions of the same names:
  // "4 okt. 2035": day without a leading zero, abbreviated month, year;
  void appendDutchDate(std::string& out) const;
  // "juli 2036": the month in full, lower case, and the year;
  void appendDutchMonth(std::string& out) const;
  // "2035-10-04": the date as written in the tour file, for machines.
  void appendIsoDate(std::string& out) const;

  friend auto operator<=>(const MyTime&, const MyTime&) = default;

 private:
  std::chrono::sys_seconds instant_ = kZeroInstant;
  std::chrono::seconds utcOffset_{0};
};

// The date in `text` as ParseDate reads it, or the zero MyTime when it does not parse.
MyTime ParseDate(std::string_view text);

}  // namespace events
