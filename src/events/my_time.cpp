#include "events/my_time.hpp"

#include <fmt/format.h>

#include "events/month_names.hpp"

namespace events {
namespace {

using namespace std::chrono;

constexpr std::string_view kDateShape = "YYYY-MM-DD";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitsValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

bool hasDateShape(std::string_view text) {
  if (text.size() != kDateShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool wantDash = kDateShape[i] == '-';
    if (wantDash ? text[i] != '-' : !isDigit(text[i])) return false;
  }
  return true;
}

std::string_view stripQuotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

DateError failure(std::string_view text, std::string_view cause) {
  return {fmt::format("parsing date \"{}\": {}", text, cause)};
}

std::optional<DateError> parseMidnightUtc(std::string_view raw, sys_seconds& out) {
  const std::string_view text = stripQuotes(raw);
  if (!hasDateShape(text)) return failure(raw, "want YYYY-MM-DD");
  const year y{digitsValue(text.substr(0, 4))};
  const month m{static_cast<unsigned>(digitsValue(text.substr(5, 2)))};
  const day d{static_cast<unsigned>(digitsValue(text.substr(8, 2)))};
  if (!m.ok()) return failure(raw, "month out of range");
  const year_month_day date{y, m, d};
  if (!date.ok()) return failure(raw, "day out of range");
  out = sys_days{date};
  return std::nullopt;
}

year_month_day localDate(sys_seconds instant, seconds utcOffset) {
  return year_month_day{floor<days>(instant + utcOffset)};
}

const std::string& monthName(const MonthNames& names, month m) {
  return names.find(std::to_string(static_cast<unsigned>(m)))->second;
}

}  // namespace

std::optional<DateError> MyTime::ParseDate(std::string_view text) {
  sys_seconds parsed;
  if (auto error = parseMidnightUtc(text, parsed)) return error;
  instant_ = parsed;
  utcOffset_ = seconds{0};
  return std::nullopt;
}

std::optional<DateError> MyTime::UnmarshalJSON(std::string_view json) { return ParseDate(json); }

std::string MyTime::Format() const {
  const year_month_day date = localDate(instant_, utcOffset_);
  return fmt::format("{:02} {} {:04}", static_cast<unsigned>(date.day()),
                     monthName(months, date.month()), static_cast<int>(date.year()));
}

std::string MyTime::Title() const {
  const year_month_day date = localDate(instant_, utcOffset_);
  return fmt::format("{} {:04}", monthName(monthsLong, date.month()),
                     static_cast<int>(date.year()));
}

std::string MyTime::MarshalJSON() const {
  const year_month_day date = localDate(instant_, utcOffset_);
  return fmt::format("\"{:04}-{:02}-{:02}\"", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

MyTime ParseDate(std::string_view text) {
  MyTime date;
  date.ParseDate(text);  // a refused text leaves the zero value, which is the answer
  return date;
}

}  // namespace events
