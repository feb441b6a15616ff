/*
 * Fills both month tables during static initialisation from twelve-entry name arrays, so index 0
 * becomes key "1" and index 11 becomes "12".
 */
#include "events/internal/month_names.hpp"

namespace events {
namespace {

MonthNames byNumberText(const std::array<std::string_view, 12>& names) {
  MonthNames table;
  for (std::size_t i = 0; i < names.size(); ++i) table.emplace(std::to_string(i + 1), names[i]);
  return table;
}

}  // namespace

const MonthNames months = byNumberText(kShortMonthNames);
const MonthNames monthsLong = byNumberText(kLongMonthNames);

}  // namespace events
