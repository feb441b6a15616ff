#pragma once
// The two forms mirel-orders prints the orders in.
#include <string>
#include <vector>

#include "tools/order_list.hpp"

namespace tools {

// A header row and one row per order, columns separated by two blanks and
// padded to the widest cell by display width; counts and amounts right-aligned.
// Cells are made terminal-safe; an order without payment shows "-" as its state
// and amount. Every line ends with "\n" and has no trailing blanks.
std::string ordersTable(const std::vector<OrderRow>& rows);

// RFC 4180 CSV (see csv_writer.hpp) with a header row: created, state, copies,
// amount (euros, two decimals, no sign), name, email, address, postcode, city,
// order_id. Texts are written exactly as stored.
std::string ordersCsv(const std::vector<OrderRow>& rows);

}  // namespace tools
