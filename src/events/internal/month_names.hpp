#pragma once
// Dutch month names for the display dates, keyed by the month number written
// without a leading zero ("1" to "12"). Complete before main() runs and never
// changed, so they are read by all threads without a lock.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace events {

using MonthNames = std::map<std::string, std::string, std::less<>>;

// The same names by month number minus one, for formatting without a look-up.
// "Sept" and "July" stand as the site has always printed them.
inline constexpr std::array<std::string_view, 12> kShortMonthNames = {
    "Jan", "Feb", "Mrt", "Apr", "Mei", "Jun", "Jul", "Aug", "Sept", "Okt", "Nov", "Dec"};
inline constexpr std::array<std::string_view, 12> kLongMonthNames = {
    "Januari", "Februari", "Maart",     "April",   "Mei",      "Juni",
    "July",    "Augustus", "September", "Oktober", "November", "December"};

// The names Dutch style guides write: abbreviations with a full stop ("mei"
// needs none), everything in lower case.
inline constexpr std::array<std::string_view, 12> kDutchShortMonthNames = {
    "jan.", "feb.", "mrt.", "apr.", "mei", "jun.", "jul.", "aug.", "sep.", "okt.", "nov.", "dec."};
inline constexpr std::array<std::string_view, 12> kDutchLongMonthNames = {
    "januari", "februari", "maart",     "april",   "mei",      "juni",
    "juli",    "augustus", "september", "oktober", "november", "december"};

extern const MonthNames months;      // short names: "Jan" ... "Sept" ... "Dec"
extern const MonthNames monthsLong;  // long names: "Januari" ... "July" ... "December"

}  // namespace events
