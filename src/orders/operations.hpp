#pragma once
// The store operations over any described table: insert, save, load into one
// record, load into a list, and load by a list of keys. Each runs its statements
// on the session's connection and returns the first error (already logged,
// "record not found" excepted, which is never logged).
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "orders/session.hpp"
#include "orders/internal/sql_text.hpp"
#include "orders/table.hpp"

namespace orders {
namespace detail {

// For each result column, the index of the table column of that name, or -1.
template <class R>
std::vector<int> fieldsOfResult(const Table<R>& table, SQLite::Statement& row) {
  std::vector<int> fields(static_cast<std::size_t>(row.getColumnCount()), -1);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string_view name = row.getColumnName(static_cast<int>(i));
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (table.columns[c].schema.name == name) fields[i] = static_cast<int>(c);
    }
  }
  return fields;
}

// Reads one row into `record`; columns the record does not know are skipped.
template <class R>
Status readRow(const Table<R>& table, const std::vector<int>& fields, SQLite::Statement& row,
               R& record) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] < 0) continue;
    auto& column = table.columns[static_cast<std::size_t>(fields[i])];
    if (Status read = column.read(record, row.getColumn(static_cast<int>(i))); !read) return read;
  }
  return {};
}

// Runs the select and hands each row, read into a record, to onRecord.
template <class R, class OnRecord>
Status selectRows(Session& session, const Table<R>& table, const Value* key,
                  const Condition& condition, R& scratch, OnRecord onRecord) {
  Values values;
  if (key != nullptr) values.push_back(*key);
  values.insert(values.end(), condition.values.begin(), condition.values.end());
  std::vector<int> fields;
  return session.query(selectText(table.name, key != nullptr, condition), values,
                       [&](SQLite::Statement& row) -> Status {
                         if (fields.empty()) fields = fieldsOfResult(table, row);
                         Status read = readRow(table, fields, row, scratch);
                         if (read) onRecord(scratch);
                         return read;
                       });
}

// Inserts one row, leaving out a zero auto-increment key; no transaction of its own.
template <class R>
Status insertRow(Session& session, const Table<R>& table, R& record) {
  Value key = table.key().get(record);
  bool withKey = !isZeroKey(key);
  std::vector<std::string_view> names;
  Values values;
  for (std::size_t c = withKey ? 0 : 1; c < table.columns.size(); ++c) {
    names.push_back(table.columns[c].schema.name);
    values.push_back(table.columns[c].get(record));
  }
  Result<std::int64_t> inserted = session.execute(insertText(table.name, names), values);
  if (!inserted) return base::fail(inserted.error());
  if (!withKey && table.assignRowId != nullptr) table.assignRowId(record, session.lastInsertRowId());
  return {};
}

}  // namespace detail

// Loads into `record` under `condition` (and its key, when it has one): every row
// is read into it, the last one wins. "record not found" when no row comes back.
template <class R>
Status loadInto(Session& session, const Table<R>& table, R& record, const Condition& condition) {
  Value key = table.key().get(record);
  const Value* byKey = isZeroKey(key) ? nullptr : &key;
  bool found = false;
  Status read = detail::selectRows(session, table, byKey, condition, record,
                                   [&](const R&) { found = true; });
  if (!read) return read;
  if (!found) return notFound();
  return {};
}

// Appends the rows under `condition` to `out` in the order returned.
template <class R>
Status loadList(Session& session, const Table<R>& table, std::vector<R>& out,
                const Condition& condition) {
  R scratch{};
  return detail::selectRows(session, table, nullptr, condition, scratch, [&](const R& record) {
    out.push_back(record);
    scratch = R{};
  });
}

// Appends the rows whose `keyColumn` is one of `keys`; issues nothing when `keys` is empty.
template <class R>
Status loadKeyIn(Session& session, const Table<R>& table, std::string_view keyColumn,
                 const Values& keys, std::vector<R>& out) {
  if (keys.empty()) return {};
  Condition in{quotedName(keyColumn) + " IN (" + placeholders(keys.size()) + ")", keys, {}};
  return loadList(session, table, out, in);
}

// The insert rule inside the caller's transaction: hook, timestamps where still
// zero (one clock reading for both), the row, then the assigned key.
template <class R>
Status insertInTransaction(Session& session, const Table<R>& table, R& record) {
  if (table.beforeCreate != nullptr) {
    if (Status prepared = table.beforeCreate(record); !prepared) {
      session.logError(prepared.error());
      return prepared;
    }
  }
  DateTime now = session.now();
  if ((record.*table.createdAt).isZero()) record.*table.createdAt = now;
  if ((record.*table.updatedAt).isZero()) record.*table.updatedAt = now;
  return detail::insertRow(session, table, record);
}

// The insert rule in a transaction of its own.
template <class R>
Status insertRecord(Session& session, const Table<R>& table, R& record) {
  return session.writeTransaction([&] { return insertInTransaction(session, table, record); });
}

// Inside the caller's transaction: a new updated_at and every column but the key
// rewritten, on the record's row only while `condition` (its own text and values)
// still holds. The result is the count of changed rows: 0 when the row is gone or
// the condition no longer holds.
template <class R>
Result<std::int64_t> updateRowWhile(Session& session, const Table<R>& table, R& record,
                                    const Condition& condition) {
  record.*table.updatedAt = session.now();
  std::vector<std::string_view> names;
  Values values;
  for (std::size_t c = 1; c < table.columns.size(); ++c) {
    names.push_back(table.columns[c].schema.name);
    values.push_back(table.columns[c].get(record));
  }
  values.push_back(table.key().get(record));
  values.insert(values.end(), condition.values.begin(), condition.values.end());
  return session.execute(updateText(table.name, names, condition.text), values);
}

// The save rule inside the caller's transaction: a new updated_at, every column
// but the key rewritten. When no row matches, the row is read by its key and,
// when absent, inserted with its key and values (which fails on a key that
// exists but is marked deleted).
template <class R>
Status saveRow(Session& session, const Table<R>& table, R& record) {
  Result<std::int64_t> updated = updateRowWhile(session, table, record, Condition{});
  if (!updated) return base::fail(updated.error());
  if (updated.value() > 0) return {};
  R stored{};
  Value key = table.key().get(record);
  bool found = false;
  Status lookup =
      detail::selectRows(session, table, &key, Condition{}, stored, [&](const R&) { found = true; });
  if (!lookup || found) return lookup;
  return detail::insertRow(session, table, record);
}

}  // namespace orders
