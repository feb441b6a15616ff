/*
 * Builds the SQL texts for inserts, updates and selects. Values never enter the text: each is a
 * question mark, and the caller has to bind them in the order the marks appear. Updates and
 * selects share rowTest, which hides rows marked deleted.
 */
#include "orders/internal/sql_text.hpp"

namespace orders {
namespace {

constexpr std::string_view kKeyColumn = "id";
constexpr std::string_view kSoftDeleteColumn = "deleted_at";

std::string qualified(std::string_view table, std::string_view column) {
  return quotedName(table) + "." + quotedName(column);
}

// Every read and update skips rows marked deleted; a keyed one names its row.
std::string rowTest(std::string_view table, bool byKey) {
  std::string out = qualified(table, kSoftDeleteColumn) + " IS NULL";
  if (byKey) out += " AND " + qualified(table, kKeyColumn) + " = ?";
  return out;
}

}  // namespace

// Quoting lets a name that is also an SQL keyword serve as an identifier. The name itself must
// hold no double quote.
std::string quotedName(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  out += name;
  out += '"';
  return out;
}

// A count of 3 gives "?,?,?" and 0 gives an empty text.
std::string placeholders(std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ",?";
  return out;
}

std::string insertText(std::string_view table, const std::vector<std::string_view>& columns) {
  std::string names;
  for (std::string_view c : columns) {
    if (!names.empty()) names += ',';
    names += quotedName(c);
  }
  return "INSERT INTO " + quotedName(table) + " (" + names + ") VALUES (" +
         placeholders(columns.size()) + ")";
}

std::string updateText(std::string_view table, const std::vector<std::string_view>& columns,
                       std::string_view ownCondition) {
  std::string sets;
  for (std::string_view c : columns) {
    if (!sets.empty()) sets += ", ";
    sets += quotedName(c) + " = ?";
  }
  // Bind the column values first, then the key, then the values of ownCondition.
  std::string out = "UPDATE " + quotedName(table) + " SET " + sets + " WHERE " + rowTest(table, true);
  if (!ownCondition.empty()) out += " AND (" + std::string(ownCondition) + ")";
  return out;
}

std::string selectText(std::string_view table, bool byKey, const Condition& condition) {
  std::string out = "SELECT * FROM " + quotedName(table) + " WHERE " + rowTest(table, byKey);
  // The parentheses keep an OR inside the condition from bypassing the deleted and key tests.
  if (!condition.text.empty()) out += " AND (" + condition.text + ")";
  if (!condition.orderBy.empty()) out += " ORDER BY " + condition.orderBy;
  return out;
}

}  // namespace orders
