#pragma once
// A table description per record: its name and its columns in order, each with
// the declared type and how to read and write the field. Every statement text
// comes from these descriptions (see sql_text.hpp and operations.hpp).
#include <SQLiteCpp/Column.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/uuid.hpp"
#include "orders/date_time.hpp"
#include "orders/internal/error.hpp"
#include "orders/internal/value.hpp"

namespace orders {

// Reading one result column into a record field. NULL leaves a number 0, an
// optional number absent, a text empty, a date-time zero, an optional date-time
// absent and an order id nil. Returns an error for a date-time or order id text
// that cannot be read.
Status readField(const SQLite::Column& column, std::uint64_t& out);
Status readField(const SQLite::Column& column, std::int64_t& out);
Status readField(const SQLite::Column& column, std::optional<std::int64_t>& out);
Status readField(const SQLite::Column& column, std::string& out);
Status readField(const SQLite::Column& column, DateTime& out);
Status readField(const SQLite::Column& column, std::optional<DateTime>& out);
Status readField(const SQLite::Column& column, base::Uuid& out);

struct ColumnSchema {
  std::string_view name;
  std::string_view declaredType;
};

// Name, columns and key of a table: all the migration needs.
struct TableSchema {
  std::string_view name;
  std::vector<ColumnSchema> columns;  // columns[0] is the key "id"
  bool keyInColumnType = true;        // false: a table-level PRIMARY KEY follows the columns
};

template <class R>
struct Column {
  ColumnSchema schema;
  Value (*get)(const R&);
  Status (*read)(R&, const SQLite::Column&);
};

template <auto Member, class R>
Column<R> column(std::string_view name, std::string_view declaredType) {
  return {{name, declaredType},
          [](const R& record) { return toValue(record.*Member); },
          [](R& record, const SQLite::Column& c) { return readField(c, record.*Member); }};
}

template <class R>
struct Table {
  std::string_view name;
  std::vector<Column<R>> columns;  // in column order; columns[0] is the key "id"
  DateTime R::*createdAt;
  DateTime R::*updatedAt;
  // Set for an auto-increment key: stores the row id SQLite assigned.
  void (*assignRowId)(R&, std::int64_t) = nullptr;
  // The insert hook, run before anything is written; null when the record has none.
  Status (*beforeCreate)(R&) = nullptr;

  const Column<R>& key() const { return columns.front(); }

  TableSchema schema() const {
    TableSchema out{name, {}, assignRowId != nullptr};
    for (const Column<R>& c : columns) out.columns.push_back(c.schema);
    return out;
  }
};

}  // namespace orders
