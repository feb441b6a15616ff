#pragma once
// Statement texts built from table descriptions. Table and column names are
// double-quoted; callers' own conditions and orderings are used as given.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "orders/table.hpp"

namespace orders {

// A statement's own condition ("" for none), its values and its ordering ("" for none).
struct Condition {
  std::string text;
  Values values;
  std::string orderBy;
};

std::string quotedName(std::string_view name);
// "?,?,?" with `count` marks.
std::string placeholders(std::size_t count);

// INSERT INTO "t" ("a","b") VALUES (?,?) over `columns`.
std::string insertText(std::string_view table, const std::vector<std::string_view>& columns);
// UPDATE "t" SET "a" = ?, "b" = ? WHERE <soft delete> AND "t"."id" = ?[ AND (own)]
std::string updateText(std::string_view table, const std::vector<std::string_view>& columns,
                       std::string_view ownCondition = {});
// SELECT * FROM "t" WHERE <soft delete>[ AND "t"."id" = ?][ AND (own)][ ORDER BY o]
std::string selectText(std::string_view table, bool byKey, const Condition& condition);

}  // namespace orders
