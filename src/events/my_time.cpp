#include "events/my_time.hpp"

#include <fmt/format.h>

#include <optional>
#include <tuple>

#include "events/internal/date_forms.hpp"
#include "events/internal/month_names.hpp"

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

base::Failure<DateError> failure(std::string_view text, std::string_view cause) {
  return base::fail(DateError{fmt::format("date \"{}\": {}", text, cause)});
}

base::Result<sys_seconds, DateError> parseMidnightUtc(std::string_view raw) {
  const std::string_view text = stripQuotes(raw);
  if (!hasDateShape(text)) {
    const std::optional<std::string> meant = asIsoDate(text);
    return failure(raw, meant ? fmt::format("not written as YYYY-MM-DD; write it as {}", *meant)
                              : std::string("not written as YYYY-MM-DD"));
  }
  const year y{digitsValue(text.substr(0, 4))};
  const month m{static_cast<unsigned>(digitsValue(text.substr(5, 2)))};
  const day d{static_cast<unsigned>(digitsValue(text.substr(8, 2)))};
  if (!m.ok()) return failure(raw, "no such month");
  const year_month_day date{y, m, d};
  if (!date.ok()) return failure(raw, "no such day in that month");
  return sys_seconds{sys_days{date}};
}

year_month_day localDate(sys_seconds instant, seconds utcOffset) {
  return year_month_day{floor<days>(instant + utcOffset)};
}

// Appends value in decimal with at least `width` characters, zero-padded after
// any minus sign: 5 -> "0005", -5 -> "-005".
void appendPadded(int value, int width, std::string& out) {
  char digits[12];
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    out += '-';
    --width;
  }
  if (n < width) out.append(static_cast<std::size_t>(width - n), '0');
  while (n > 0) out += digits[--n];
}

std::string_view monthName(const std::array<std::string_view, 12>& names, month m) {
  return names[static_cast<unsigned>(m) - 1];
}

}  // namespace

base::Status<DateError> MyTime::ParseDate(std::string_view text) {
  auto parsed = parseMidnightUtc(text);
  if (!parsed) return base::fail(parsed.error());
  instant_ = parsed.value();
  utcOffset_ = seconds{0};
  return {};
}

void MyTime::appendFormat(std::string& out) const {
  const year_month_day date = localDate(instant_, utcOffset_);
  appendPadded(static_cast<int>(static_cast<unsigned>(date.day())), 2, out);
  out += ' ';
  out += monthName(kShortMonthNames, date.month());
  out += ' ';
  appendPadded(static_cast<int>(date.year()), 4, out);
}

void MyTime::appendTitle(std::string& out) const {
  const year_month_day date = localDate(instant_, utcOffset_);
  out += monthName(kLongMonthNames, date.month());
  out += ' ';
  appendPadded(static_cast<int>(date.year()), 4, out);
}

void MyTime::appendDutchDate(std::string& out) const {
  const year_month_day date = localDate(instant_, utcOffset_);
  appendPadded(static_cast<int>(static_cast<unsigned>(date.day())), 1, out);
  out += ' ';
  out += monthName(kDutchShortMonthNames, date.month());
  out += ' ';
  appendPadded(static_cast<int>(date.year()), 4, out);
}

void MyTime::appendDutchMonth(std::string& out) const {
  const year_month_day date = localDate(instant_, utcOffset_);
  out += monthName(kDutchLongMonthNames, date.month());
  out += ' ';
  appendPadded(static_cast<int>(date.year()), 4, out);
}

void MyTime::appendIsoDate(std::string& out) const {
  const year_month_day date = localDate(instant_, utcOffset_);
  appendPadded(static_cast<int>(date.year()), 4, out);
  out += '-';
  appendPadded(static_cast<int>(static_cast<unsigned>(date.month())), 2, out);
  out += '-';
  appendPadded(static_cast<int>(static_cast<unsigned>(date.day())), 2, out);
}

MyTime ParseDate(std::string_view text) {
  MyTime date;
  // A refused text leaves the zero value, which is the answer.
  std::ignore = date.ParseDate(text);
  return date;
}

}  // namespace events
