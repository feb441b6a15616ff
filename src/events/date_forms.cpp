/*
 * Turns a handwritten date into YYYY-MM-DD by splitting it into three parts, deciding from the
 * four-digit part which end holds the year, and reading the middle as a month number or name.
 * Helpers report an unusable month as 0, and the final calendar check turns that into nullopt.
 */
#include "events/internal/date_forms.hpp"

#include <fmt/format.h>

#include <array>
#include <chrono>
#include <vector>

#include "base/unicode.hpp"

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

// False for empty text, so a true result means number() has at least one digit to read.
bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Has no overflow check; callers pass at most four digits.
unsigned number(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  return value;
}

// Runs of separators count as one, so "8. november 2035" gives "8", "november", "2035". The parts
// are views into `text` and must not outlive it.
std::vector<std::string_view> tokens(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    // min() turns npos into the text's length, so the last part is kept and the next start ends
    // the loop.
    const std::size_t end = std::min(text.find_first_of("-/. ", start), text.size());
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

unsigned monthOf(std::string_view token) {
  // A numeric month is not range-checked here: "13" returns 13 and fails later in date.ok().
  if (allDigits(token)) return token.size() <= 2 ? number(token) : 0;
  const std::string word = base::toLowerUtf8(token);
  for (std::size_t i = 0; i < kMonthWords.size(); ++i) {
    for (std::string_view name : kMonthWords[i]) {
      // The empty strings only pad the table rows.
      if (!name.empty() && word == name) return static_cast<unsigned>(i + 1);
    }
  }
  return 0;
}

}  // namespace

std::optional<std::string> asIsoDate(std::string_view text) {
  const std::vector<std::string_view> parts = tokens(text);
  if (parts.size() != 3) return std::nullopt;
  const bool yearFirst = allDigits(parts[0]) && parts[0].size() == 4;
  const bool yearLast = allDigits(parts[2]) && parts[2].size() == 4;
  // Equal means no year at either end ("8-11-35") or one at both; neither is guessed at.
  if (yearFirst == yearLast) return std::nullopt;
  const std::string_view dayText = yearFirst ? parts[2] : parts[0];
  if (!allDigits(dayText) || dayText.size() > 2) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(number(yearFirst ? parts[0] : parts[2]))),
                                         std::chrono::month(monthOf(parts[1])),
                                         std::chrono::day(number(dayText))};
  // Rejects month 0, day 0 and days the month lacks, such as "30-02-2035".
  if (!date.ok()) return std::nullopt;
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

}  // namespace events
