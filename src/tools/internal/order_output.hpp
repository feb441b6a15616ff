#pragma once
// The two forms mirel-orders prints its listings in.
#include <string>
#include <vector>

#include "tools/internal/order_list.hpp"

namespace tools {

// A header row and one row per order, columns separated by two blanks and
// padded to the widest cell by display width; counts and amounts right-aligned.
// Cells are made terminal-safe; an order without payment shows "-" as its state
// and amount. Every line ends with "\n" and has no trailing blanks.
std::string ordersTable(const std::vector<OrderRow>& rows);

// RFC 4180 CSV (see csv_writer.hpp) with a header row: created, state, copies,
// amount (euros, two decimals, no sign), name, email, address, postcode, city,
// order_id, number (the short order number; empty for orders stored before
// numbers). Texts are written exactly as stored.
std::string ordersCsv(const std::vector<OrderRow>& rows);

// The confirmation mails not yet sent, as a table like ordersTable: paid, attempts,
// next attempt ("given up" when none comes), last error, the payment's state now,
// name, e-mail, order.
std::string unsentTable(const std::vector<UnsentRow>& rows);
// The same as CSV like ordersCsv: paid, attempts, next_attempt, last_error, state,
// name, email, order_id.
std::string unsentCsv(const std::vector<UnsentRow>& rows);

}  // namespace tools
