#pragma once
// The functions that page templates may call beyond the built-in ones.
#include <cstdint>
#include <string>

#include "base/time_format.hpp"
#include "tmpl/funcs.hpp"

namespace app {

// "€" and the euros with two decimals, from cents: 1999 -> "€19.99", -250 -> "€-2.50".
std::string formatMoney(std::int64_t cents);
// The same text appended to `out`.
void appendMoney(std::int64_t cents, std::string& out);

// The page set's functions: "formatMoney" and "currentYear" (the four-digit local
// year of `clock`, for the footer of every page, whatever its data), both writing
// straight into the page, and "contactEmail" (the seller's address from the
// settings, empty when none is set).
tmpl::FuncMap pageFunctions(const base::Clock& clock = base::systemClock(),
                            std::string contactEmail = {});

}  // namespace app
