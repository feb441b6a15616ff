#include "tools/order_output.hpp"

#include <algorithm>
#include <array>

#include "mollie/payment_json.hpp"
#include "tools/csv_writer.hpp"
#include "tools/text_width.hpp"

namespace tools {
namespace {

constexpr std::string_view kColumnGap = "  ";
constexpr char kNoPayment[] = "-";

enum class Align { kLeft, kRight };

struct ColumnDef {
  const char* tableHeader;
  const char* csvHeader;
  Align align;
};

constexpr std::size_t kColumns = 10;
constexpr std::array<ColumnDef, kColumns> kColumnDefs{{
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
}};

using Cells = std::array<std::string, kColumns>;

// The row's cells in column order; `missing` stands for state and amount without payment.
Cells cellsOf(const OrderRow& row, const std::string& missing) {
  return {row.createdAt.logText(),
          row.hasPayment ? row.state : missing,
          std::to_string(row.copies),
          row.hasPayment ? mollie::formatAmountValue(row.amountCents) : missing,
          row.name,
          row.email,
          row.address,
          row.postcode,
          row.city,
          row.orderId};
}

std::string tableLine(const Cells& cells, const std::array<std::size_t, kColumns>& widths) {
  std::string line;
  for (std::size_t c = 0; c < kColumns; ++c) {
    const std::size_t padding = widths[c] - displayWidth(cells[c]);
    if (c > 0) line += kColumnGap;
    if (kColumnDefs[c].align == Align::kRight) line.append(padding, ' ');
    line += cells[c];
    if (kColumnDefs[c].align == Align::kLeft) line.append(padding, ' ');
  }
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\n";
}

}  // namespace

std::string ordersTable(const std::vector<OrderRow>& rows) {
  std::vector<Cells> lines;
  Cells header;
  for (std::size_t c = 0; c < kColumns; ++c) header[c] = kColumnDefs[c].tableHeader;
  lines.push_back(header);
  for (const OrderRow& row : rows) {
    Cells cells = cellsOf(row, kNoPayment);
    for (std::string& cell : cells) cell = terminalSafe(cell);
    lines.push_back(std::move(cells));
  }
  std::array<std::size_t, kColumns> widths{};
  for (const Cells& cells : lines) {
    for (std::size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], displayWidth(cells[c]));
  }
  std::string out;
  for (const Cells& cells : lines) out += tableLine(cells, widths);
  return out;
}

std::string ordersCsv(const std::vector<OrderRow>& rows) {
  std::vector<std::string> header;
  for (const ColumnDef& column : kColumnDefs) header.emplace_back(column.csvHeader);
  std::string out = csvRecord(header);
  for (const OrderRow& row : rows) {
    const Cells cells = cellsOf(row, "");
    out += csvRecord(std::vector<std::string>(cells.begin(), cells.end()));
  }
  return out;
}

}  // namespace tools
