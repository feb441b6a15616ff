#pragma once
// The functions that page templates may call beyond the built-in ones.
#include <cstdint>
#include <string>

#include "tmpl/funcs.hpp"

namespace app {

// "€" and the euros with two decimals, from cents: 1999 -> "€19.99", -250 -> "€-2.50".
std::string formatMoney(std::int64_t cents);

// The page set's functions: "formatMoney".
tmpl::FuncMap pageFunctions();

}  // namespace app
