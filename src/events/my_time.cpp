/*
 * Turns hand-written dates into instants and writes them back as text. Parsing strips quotes,
 * checks the YYYY-MM-DD shape, then the calendar, and stores midnight UTC with a zero offset. A
 * text that fails the shape goes through a second, looser reader, whose result only enters the
 * error message and never becomes the date. The append methods first turn instant and offset into
 * a local calendar day through one helper, then add to the caller's string without clearing it, so
 * their outputs can be chained.
 */
#include "events/my_time.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <tuple>
#include <vector>

#include "base/unicode.hpp"
#include "events/internal/month_names.hpp"

namespace events {
namespace {

// Dutch and English month names and their usual short forms, lower case.
constexpr std::array<std::array<std::string_view, 4>, 12> kMonthWords = {{
    {"januari", "january", "jan", ""},
    {"februari", "february", "feb", ""},
    {"maart", "march", "mrt", "mar"},
    {"april", "apr", "", ""},
    {"mei", "may", "", ""},
    {"juni", "june", "jun", ""},
    {"juli", "july", "jul", ""},
    {"augustus", "august", "aug", ""},
    {"september", "sept", "sep", ""},
    {"oktober", "october", "okt", "oct"},
    {"november", "nov", "", ""},
    {"december", "dec", "", ""},
}};

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

unsigned number(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  return value;
}

// Splits at dashes, slashes, dots and blanks and drops empty pieces, so "8 nov. 2035" gives three
// parts although a dot and a blank stand side by side. The views point into `text` and are valid
// no longer than it is.
std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of("-/. ", start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Gives 1 to 12 for a known name and 0 for an unknown word. A number of one or two digits comes
// back unchecked, so 13 is left for the calendar check in asIsoDate.
unsigned monthOf(std::string_view token) {
  if (allDigits(token)) return token.size() <= 2 ? number(token) : 0;
  const std::string word = base::toLowerUtf8(token);
  for (std::size_t i = 0; i < kMonthWords.size(); ++i) {
    for (std::string_view name : kMonthWords[i]) {
      if (!name.empty() && word == name) return static_cast<unsigned>(i + 1);
    }
  }
  return 0;
}

// Dates written in the other forms people use by hand ("08-11-2035",
// "8/11/2035", "14 december 2035", "2035/11/8"), read only to tell the editor
// how the tour file wants them written: the file itself takes YYYY-MM-DD alone.
// "2035-11-08" for a text that names a real day in one of those forms, with the
// day first when the year is last; nullopt for anything else.
std::optional<std::string> asIsoDate(std::string_view text) {
  const std::vector<std::string_view> parts = tokens(text);
  if (parts.size() != 3) return std::nullopt;
  const bool yearFirst = allDigits(parts[0]) && parts[0].size() == 4;
  const bool yearLast = allDigits(parts[2]) && parts[2].size() == 4;
  // Equal flags mean a four-digit number at both ends or at neither, and then the order of day and
  // year cannot be told.
  if (yearFirst == yearLast) return std::nullopt;
  const std::string_view dayText = yearFirst ? parts[2] : parts[0];
  if (!allDigits(dayText) || dayText.size() > 2) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(number(yearFirst ? parts[0] : parts[2]))),
                                         std::chrono::month(monthOf(parts[1])),
                                         std::chrono::day(number(dayText))};
  // Catches month 0 from monthOf as well as days the month lacks, such as 30 februari.
  if (!date.ok()) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

MonthNames byNumberText(const std::array<std::string_view, 12>& names) {
  MonthNames table;
  for (std::size_t i = 0; i < names.size(); ++i) table.emplace(std::to_string(i + 1), names[i]);
  return table;
}

using namespace std::chrono;

constexpr std::string_view kDateShape = "YYYY-MM-DD";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digitsValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

// Equal length is checked first, which keeps the index within both strings. A pass guarantees
// digits at positions 0 to 3, 5, 6, 8 and 9, which parseMidnightUtc relies on when it cuts out the
// fields without further checks.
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
  // Tested before the whole date so that month 13 gets its own cause; 2022-02-29 passes here and
  // fails at the day.
  if (!m.ok()) return failure(raw, "no such month");
  const year_month_day date{y, m, d};
  if (!date.ok()) return failure(raw, "no such day in that month");
  return sys_seconds{sys_days{date}};
}

// floor rounds towards the past, where a cast would round towards zero and put 1969-12-31 23:00 on
// 1 January 1970. With an offset of 3600 seconds, 23:30 UTC falls on the next day.
year_month_day localDate(sys_seconds instant, seconds utcOffset) {
  return year_month_day{floor<days>(instant + utcOffset)};
}

// Appends value in decimal with at least `width` characters, zero-padded after
// any minus sign: 5 -> "0005", -5 -> "-005".
void appendPadded(int value, int width, std::string& out) {
  char digits[12];
  // Negating as unsigned also holds for the lowest int, whose magnitude does not fit an int.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  int n = 0;
  // Runs at least once so that 0 gives a digit. The digits come out lowest first and are written
  // backwards below.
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

// Needs a month of 1 to 12, which localDate gives; month 0 would index far outside the array.
std::string_view monthName(const std::array<std::string_view, 12>& names, month m) {
  return names[static_cast<unsigned>(m) - 1];
}

}  // namespace

const MonthNames months = byNumberText(kShortMonthNames);
const MonthNames monthsLong = byNumberText(kLongMonthNames);

base::Status<DateError> MyTime::ParseDate(std::string_view text) {
  auto parsed = parseMidnightUtc(text);
  if (!parsed) return base::fail(parsed.error());
  // Both fields are set only after a good parse. The offset goes back to zero so that one left
  // from an earlier value cannot shift the day.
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

// "0001-01-01" is itself a valid text and gives the zero value too, so isZero() does not prove a
// refusal.
MyTime ParseDate(std::string_view text) {
  MyTime date;
  // A refused text leaves the zero value, which is the answer.
  std::ignore = date.ParseDate(text);
  return date;
}

}  // namespace events
