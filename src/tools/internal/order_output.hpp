#pragma once
// The two forms mirel-orders prints its listings in.
#include <string>
#include <vector>

#include "tools/internal/order_list.hpp"

namespace tools {

// How CSV is written: RFC 4180 as it stands, or for a spreadsheet in a locale
// such as Dutch that splits on semicolons, reads a decimal comma and takes
// text without a byte-order mark for another encoding than UTF-8.
struct CsvStyle {
  char separator = ',';
  bool decimalComma = false;  // amounts as "47,50"
  bool byteOrderMark = false;
};

// A header row and one row per order, columns separated by two blanks and
// padded to the widest cell by display width; counts and amounts right-aligned.
// Cells are made terminal-safe and cut with "…" past 40 columns; an order
// without payment shows "-" as its state and amount, one not shipped "-" as its
// shipping time. Every line ends with "\n" and has no trailing blanks.
std::string ordersTable(const std::vector<OrderRow>& rows);

// CSV (see csv_writer.hpp) in `style` with a header row: created, state, copies,
// amount (euros, two decimals, no sign), name, email, address, postcode, city,
// order_id, shipped, track. Texts are written exactly as stored.
std::string ordersCsv(const std::vector<OrderRow>& rows, const CsvStyle& style);

// The confirmation mails not yet sent, as a table like ordersTable: paid, attempts,
// next attempt ("given up" when none comes), last error, the payment's state now,
// name, e-mail, order.
std::string unsentTable(const std::vector<UnsentRow>& rows);
// The same as CSV like ordersCsv: paid, attempts, next_attempt, last_error, state,
// name, email, order_id.
std::string unsentCsv(const std::vector<UnsentRow>& rows, const CsvStyle& style);

}  // namespace tools
