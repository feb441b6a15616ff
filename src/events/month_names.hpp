#pragma once
// Dutch month names for the display dates, keyed by the month number written
// without a leading zero ("1" to "12"). Complete before main() runs and never
// changed, so they are read by all threads without a lock.
#include <functional>
#include <map>
#include <string>

namespace events {

using MonthNames = std::map<std::string, std::string, std::less<>>;

extern const MonthNames months;      // short names: "Jan" ... "Sept" ... "Dec"
extern const MonthNames monthsLong;  // long names: "Januari" ... "July" ... "December"

}  // namespace events
