/*
 * Compares each table description with sqlite_master, where SQLite keeps the text of its CREATE
 * statements, and issues only what is missing. Each table is handled in the order table, columns,
 * index, since a later step builds on an earlier one. Look-ups go straight to the connection
 * through count, changes go through run, and both share one failure flag that carries over from
 * table to table.
 */
#include "orders/internal/migration.hpp"

#include <SQLiteCpp/Statement.h>

#include <initializer_list>
#include <string>

#include "orders/session.hpp"
#include "orders/internal/sql_text.hpp"
#include "orders/tables.hpp"

namespace orders {
namespace {

constexpr std::string_view kSoftDeleteColumn = "deleted_at";

class Migrator {
 public:
  explicit Migrator(Session& session) : session_(session) {}

  void migrate(const TableSchema& table) {
    if (!hasTable(table.name)) {
      run(createTableText(table));
    } else {
      for (const ColumnSchema& column : table.columns) {
        // SQLite puts an added column last, whatever its place in the description; rows are read
        // by column name, so this does no harm.
        if (!hasColumn(table.name, column.name)) run(addColumnText(table.name, column));
      }
    }
    // Comes after the columns, because deleted_at may only just have been added to an existing
    // table.
    std::string index = indexName(table.name);
    if (!hasIndex(table.name, index)) {
      run("CREATE INDEX " + index + " ON " + quotedName(table.name) + "(" +
          std::string(kSoftDeleteColumn) + ")");
    }
  }

 private:
  static std::string indexName(std::string_view table) {
    return "idx_" + std::string(table) + "_" + std::string(kSoftDeleteColumn);
  }

  static std::string createTableText(const TableSchema& table) {
    std::string columns;
    for (const ColumnSchema& column : table.columns) {
      if (!columns.empty()) columns += ',';
      columns += quotedName(column.name) + " " + std::string(column.declaredType);
    }
    // A key whose declared type already carries the PRIMARY KEY clause must not get a second one,
    // which SQLite rejects.
    if (!table.keyInColumnType) columns += ", PRIMARY KEY (" + quotedName("id") + ")";
    return "CREATE TABLE " + quotedName(table.name) + " (" + columns + ")";
  }

  static std::string addColumnText(std::string_view table, const ColumnSchema& column) {
    return "ALTER TABLE " + quotedName(table) + " ADD " + quotedName(column.name) + " " +
           std::string(column.declaredType);
  }

  bool hasTable(std::string_view table) {
    return count("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                 {std::string(table)});
  }

  // LIKE on the stored definitions: letter case is ignored and "_" matches any one character.
  bool hasColumn(std::string_view table, std::string_view column) {
    std::string name(column);
    // For stock the patterns are %"stock" % and %stock %, which find the definition written quoted
    // or bare, with a space before its type.
    return count(
        "SELECT count(*) FROM sqlite_master WHERE tbl_name = ? AND (sql LIKE ? OR sql LIKE ?)",
        {std::string(table), "%\"" + name + "\" %", "%" + name + " %"});
  }

  // Searches for the text migrate writes, index name unquoted; if the two drift apart, an existing
  // index is missed and creating it again fails.
  bool hasIndex(std::string_view table, const std::string& index) {
    return count("SELECT count(*) FROM sqlite_master WHERE tbl_name = ? AND sql LIKE ?",
                 {std::string(table), "%INDEX " + index + " ON%"});
  }

  // A look-up, left out of the statement log. A failing one counts as "present",
  // so that nothing is built on an unreadable catalogue.
  bool count(const char* sql, std::initializer_list<std::string> values) {
    try {
      SQLite::Statement lookup(session_.connection(), sql);
      int index = 1;
      for (const std::string& value : values) lookup.bind(index++, value);
      return lookup.executeStep() && lookup.getColumn(0).getInt64() > 0;
    } catch (const std::exception& e) {
      // The true returned below skips only this item; the flag also stops every later change.
      failed_ = true;
      session_.logError(Error::failure(e.what()));
      return true;
    }
  }

  void run(const std::string& sql) {
    if (failed_) {
      session_.logNotRun(sql, {});
      return;
    }
    if (!session_.execute(sql, {})) failed_ = true;
  }

  Session& session_;
  bool failed_ = false;
};

}  // namespace

void migrateTables(Store& store, const std::vector<TableSchema>& tables,
                   std::source_location where) {
  withSession(store, where, [&](Session& session) {
    Migrator migrator(session);
    for (const TableSchema& table : tables) migrator.migrate(table);
  });
}

void migrateShopTables(Store& store, std::source_location where) {
  migrateTables(store, shopSchemas(), where);
}

}  // namespace orders
