#pragma once
// The two forms mirel-orders prints its listings in: aligned tables and CSV.
#include <string>
#include <string_view>
#include <vector>

#include "tools/internal/order_list.hpp"

namespace tools {

// Writing CSV after RFC 4180: comma-separated, CRLF line ends, a field quoted
// when it holds a comma, a semicolon, a double quote, a carriage return or a line feed, with
// each double quote inside doubled. Bytes are written as they are (UTF-8 stays UTF-8).
//
// One field as it stands in a record, quoted when it needs to be.
std::string csvField(std::string_view text);

// The fields joined by `separator` (',' or ';', both of which are quoted in a
// field) and ended by "\r\n".
std::string csvRecord(const std::vector<std::string>& fields, char separator = ',');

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

// CSV (see csvRecord) in `style` with a header row: created, state, copies,
// amount (euros, two decimals, no sign), name, email, address, postcode, city,
// order_id, shipped, track, number (the short order number; empty for orders
// stored before numbers). Texts are written exactly as stored.
std::string ordersCsv(const std::vector<OrderRow>& rows, const CsvStyle& style);

// The confirmation mails not yet sent, as a table like ordersTable: paid, attempts,
// next attempt ("given up" when none comes), last error, the payment's state now,
// name, e-mail, order.
std::string unsentTable(const std::vector<UnsentRow>& rows);
// The same as CSV like ordersCsv: paid, attempts, next_attempt, last_error, state,
// name, email, order_id.
std::string unsentCsv(const std::vector<UnsentRow>& rows, const CsvStyle& style);

}  // namespace tools
