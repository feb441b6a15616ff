/*
 * Turns order and unsent-mail rows into an aligned table or CSV text. Each row first becomes a
 * list of cells through cellsOf, whose order must match the column array that supplies the
 * headers. The table path then cleans, cuts and measures the cells before padding them; the CSV
 * path passes them on unchanged except for quoting. Nothing is printed here: the functions return
 * the finished text.
 */
#include "tools/internal/order_output.hpp"

#include <algorithm>
#include <array>

#include "mollie/payment_json.hpp"
#include "tools/internal/text_width.hpp"

namespace tools {
namespace {

// The semicolon is not special in RFC 4180, but spreadsheets set to a Dutch
// locale split on it; quoting it keeps such a field whole there too.
constexpr std::string_view kNeedsQuotes = ",;\"\r\n";

constexpr std::string_view kColumnGap = "  ";
constexpr char kNoPayment[] = "-";
constexpr char kGivenUp[] = "given up";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// A longer cell (a name typed at length) is cut, so that one row cannot widen
// the columns of every other.
constexpr std::size_t kWidestCell = 40;

enum class Align { kLeft, kRight };

// One column with its header in either form; `align` matters to the table only, as CSV is not
// padded.
struct ColumnDef {
  const char* tableHeader;
  const char* csvHeader;
  Align align;
};

using Cells = std::vector<std::string>;

// The position here ties a header to its cell in cellsOf, so a new column must be added at the
// same place in both. The array's size also sets how many cells tableLine reads from each row.
constexpr std::array<ColumnDef, 13> kOrderColumns{{
    {"Created", "created", Align::kLeft},
    {"State", "state", Align::kLeft},
    {"Copies", "copies", Align::kRight},
    {"Amount", "amount", Align::kRight},
    {"Name", "name", Align::kLeft},
    {"E-mail", "email", Align::kLeft},
    {"Address", "address", Align::kLeft},
    {"Postcode", "postcode", Align::kLeft},
    {"City", "city", Align::kLeft},
    {"Order", "order_id", Align::kLeft},
    {"Shipped", "shipped", Align::kLeft},
    {"Track", "track", Align::kLeft},
    // Last, so that the columns before keep their places for scripts.
    {"Number", "number", Align::kLeft},
}};

// Kept in step with the cellsOf overload for UnsentRow in the same way.
constexpr std::array<ColumnDef, 8> kUnsentColumns{{
    {"Paid", "paid", Align::kLeft},
    {"Attempts", "attempts", Align::kRight},
    {"Next attempt", "next_attempt", Align::kLeft},
    {"Last error", "last_error", Align::kLeft},
    {"State now", "state", Align::kLeft},
    {"Name", "name", Align::kLeft},
    {"E-mail", "email", Align::kLeft},
    {"Order", "order_id", Align::kLeft},
}};

// "47.50", or "47,50" where the spreadsheet reads a decimal comma.
std::string amountText(std::int64_t cents, const CsvStyle& style) {
  std::string text = mollie::formatAmountValue(cents);
  // 4750 cents become "47.50" and then "47,50". If the separator is a comma as well, csvField puts
  // quotes around the amount, so it remains one field.
  if (style.decimalComma) std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// The row's cells in column order; `missing` stands for state, amount and
// shipping time where there are none.
Cells cellsOf(const OrderRow& row, const std::string& missing, const CsvStyle& style) {
  // `hasPayment` decides, not the values: a payment of 0 cents is shown as an amount, and only an
  // order without payment gets `missing`.
  return {row.createdAt.logText(),
          row.hasPayment ? row.state : missing,
          std::to_string(row.copies),
          row.hasPayment ? amountText(row.amountCents, style) : missing,
          row.name,
          row.email,
          row.address,
          row.postcode,
          row.city,
          row.orderId,
          row.shippedAt ? row.shippedAt->logText() : missing,
          row.trackCode,
          row.number};
}

// Takes no `missing` text or style: it has no amount, and "given up" stands in the CSV as well as
// in the table.
Cells cellsOf(const UnsentRow& row) {
  return {row.paidAt.logText(),
          std::to_string(row.attempts),
          row.nextAttempt ? row.nextAttempt->logText() : kGivenUp,
          row.lastError,
          row.state,
          row.name,
          row.email,
          row.orderId};
}

template <std::size_t N>
std::string tableLine(const std::array<ColumnDef, N>& columns, const Cells& cells,
                      const std::array<std::size_t, N>& widths) {
  std::string line;
  for (std::size_t c = 0; c < N; ++c) {
    // Each width must be at least that of the cell, or this unsigned subtraction would wrap to a
    // huge number; table() ensures it by measuring the same cells. In a column 8 wide, the count
    // "3" gets 7 blanks before it.
    const std::size_t padding = widths[c] - displayWidth(cells[c]);
    if (c > 0) line += kColumnGap;
    if (columns[c].align == Align::kRight) line.append(padding, ' ');
    line += cells[c];
    if (columns[c].align == Align::kLeft) line.append(padding, ' ');
  }
  // Left-aligned last columns leave padding at the end, which is cut off here. For a line of
  // blanks alone find_last_not_of gives npos, and npos + 1 is 0, so the whole line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\n";
}

// A header row and the rows, made terminal-safe, cut to kWidestCell and padded
// to the widest cell.
template <std::size_t N>
std::string table(const std::array<ColumnDef, N>& columns, std::vector<Cells> rows) {
  Cells header;
  for (const ColumnDef& column : columns) header.emplace_back(column.tableHeader);
  for (Cells& cells : rows) {
    // Made safe first, so that the cut and the widths below are worked out on the text that will
    // really be printed.
    for (std::string& cell : cells) cell = cutToWidth(terminalSafe(cell), kWidestCell);
  }
  // The header joins the rows before measuring, so a column is never narrower than its title, and
  // an empty listing still prints a header line.
  rows.insert(rows.begin(), std::move(header));
  std::array<std::size_t, N> widths{};
  for (const Cells& cells : rows) {
    for (std::size_t c = 0; c < N; ++c) widths[c] = std::max(widths[c], displayWidth(cells[c]));
  }
  std::string out;
  for (const Cells& cells : rows) out += tableLine(columns, cells, widths);
  return out;
}

template <std::size_t N>
std::string csv(const std::array<ColumnDef, N>& columns, const std::vector<Cells>& rows, const CsvStyle& style) {
  Cells header;
  for (const ColumnDef& column : columns) header.emplace_back(column.csvHeader);
  // The byte-order mark has to be the very first bytes of the output, so it goes in before the
  // header and only once.
  std::string out = style.byteOrderMark ? std::string(kUtf8ByteOrderMark) : std::string();
  out += csvRecord(header, style.separator);
  for (const Cells& cells : rows) out += csvRecord(cells, style.separator);
  return out;
}

// Callers pass a lambda because cellsOf is overloaded and its bare name would not tell the
// compiler which one is meant.
template <class Row, class CellsOf>
std::vector<Cells> allCells(const std::vector<Row>& rows, CellsOf cellsOfRow) {
  std::vector<Cells> out;
  for (const Row& row : rows) out.push_back(cellsOfRow(row));
  return out;
}

}  // namespace

std::string csvField(std::string_view text) {
  // Text without special characters, the empty text included, goes out without quotes.
  if (text.find_first_of(kNeedsQuotes) == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    // Adds the extra quote before the one being copied: 5" disc becomes "5"" disc" with its outer
    // quotes.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csvRecord(const std::vector<std::string>& fields, char separator) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The separator goes before each field but the first, so none trails at the end; an empty list
    // gives just the line end.
    if (i > 0) out += separator;
    out += csvField(fields[i]);
  }
  out += "\r\n";
  return out;
}

std::string ordersTable(const std::vector<OrderRow>& rows) {
  // The default style keeps the decimal point in amounts, and "-" fills the places that have no
  // value.
  return table(kOrderColumns, allCells(rows, [](const OrderRow& r) { return cellsOf(r, kNoPayment, CsvStyle{}); }));
}

std::string ordersCsv(const std::vector<OrderRow>& rows, const CsvStyle& style) {
  // Missing values are empty fields here, so that a program reading the CSV need not know about
  // the table's dash.
  return csv(kOrderColumns, allCells(rows, [&](const OrderRow& r) { return cellsOf(r, "", style); }), style);
}

std::string unsentTable(const std::vector<UnsentRow>& rows) {
  return table(kUnsentColumns, allCells(rows, [](const UnsentRow& r) { return cellsOf(r); }));
}

std::string unsentCsv(const std::vector<UnsentRow>& rows, const CsvStyle& style) {
  return csv(kUnsentColumns, allCells(rows, [](const UnsentRow& r) { return cellsOf(r); }), style);
}

}  // namespace tools
