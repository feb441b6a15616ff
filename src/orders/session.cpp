/*
 * Runs SQL on the session's borrowed connection and turns SQLite's exceptions into returned
 * errors. Both execute and query log their statement with its time and row count, also when it
 * failed. A read holds a turn at the store's gate while its statement lives; writes that belong
 * together go through writeTransaction, whose body uses the same connection and therefore sees its
 * own uncommitted changes.
 */
#include "orders/session.hpp"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <chrono>
#include <optional>

namespace orders {
namespace {

using Stopwatch = std::chrono::steady_clock;

// SQLite numbers parameters from 1, so the first value goes to the first question mark.
void bindAll(SQLite::Statement& statement, const Values& values) {
  int index = 1;
  for (const Value& value : values) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, Null>) {
            statement.bind(index);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            statement.bind(index, static_cast<int64_t>(v));
          } else if constexpr (std::is_same_v<T, std::string>) {
            // Bound without a copy: the string has to outlive the statement, which holds because
            // the callers' values are parameters and their statement is a local. The texts made on
            // the spot below are temporaries, which bind copies.
            statement.bindNoCopy(index, v);
          } else if constexpr (std::is_same_v<T, DateTime>) {
            statement.bind(index, v.storedText());
          } else {
            statement.bind(index, v.text());
          }
        },
        value);
    ++index;
  }
}

// Begin, commit and rollback are not part of the statement log.
void runQuietly(SQLite::Database& connection, const char* sql) {
  SQLite::Statement statement(connection, sql);
  statement.exec();
}

}  // namespace

base::Failure<Error> Session::failed(const std::exception& e) {
  Error error = Error::failure(e.what());
  logError(error);
  return base::fail(std::move(error));
}

void Session::logError(const Error& error) {
  if (!error.isRecordNotFound()) store_.log().error(where_, error.message());
}

Result<std::int64_t> Session::execute(std::string_view sql, const Values& values) {
  sqlite3* handle = connection().getHandle();
  auto started = Stopwatch::now();
  std::int64_t changed = 0;
  std::optional<Error> error;
  try {
    SQLite::Statement statement(connection(), std::string(sql));
    bindAll(statement, values);
    // The difference of the running totals is this statement's own count. sqlite3_changes would
    // still show an earlier statement's number after one that is no INSERT, UPDATE or DELETE.
    auto before = sqlite3_total_changes64(handle);
    statement.exec();
    changed = sqlite3_total_changes64(handle) - before;
  } catch (const std::exception& e) {
    error = Error::failure(e.what());
  }
  store_.log().statement(where_, Stopwatch::now() - started, sql, values, changed);
  if (!error) return changed;
  logError(*error);
  return base::fail(std::move(*error));
}

Status Session::query(std::string_view sql, const Values& values,
                      const std::function<Status(SQLite::Statement& row)>& onRow) {
  auto started = Stopwatch::now();
  std::int64_t rows = 0;
  Status status;
  try {
    // Declared before the statement, so the turn ends only after the statement has been finalized.
    ReadTurn turn(store_.gate());
    SQLite::Statement statement(connection(), std::string(sql));
    bindAll(statement, values);
    while (status && statement.executeStep()) {
      ++rows;
      status = onRow(statement);
    }
  } catch (const std::exception& e) {
    status = failure(e.what());
  }
  store_.log().statement(where_, Stopwatch::now() - started, sql, values, rows);
  if (!status) logError(status.error());
  return status;
}

void Session::logNotRun(std::string_view sql, const Values& values) {
  store_.log().statement(where_, std::chrono::nanoseconds(0), sql, values, 0);
}

Status Session::writeTransaction(const std::function<Status()>& body) {
  WriterTurn turn(store_.gate());
  try {
    // IMMEDIATE takes the write lock at once, so what body reads cannot be changed by another
    // writer before body writes.
    runQuietly(connection(), "BEGIN IMMEDIATE");
  } catch (const std::exception& e) {
    return failed(e);
  }
  Status status = body();
  if (status) {
    try {
      CommitTurn commit(store_.gate());
      runQuietly(connection(), "COMMIT");
    } catch (const std::exception& e) {
      status = failed(e);
    }
  }
  // A failed COMMIT leaves the transaction open as well.
  if (!status && sqlite3_get_autocommit(connection().getHandle()) == 0) {
    // After some errors, such as a full disk, SQLite may have rolled back by itself; autocommit is
    // then on again and this step is skipped.
    try {
      runQuietly(connection(), "ROLLBACK");
    } catch (const std::exception& e) {
      // The rollback's own failure is logged; the caller learns the first one.
      failed(e);
    }
  }
  return status;
}

std::int64_t Session::lastInsertRowId() { return connection().getLastInsertRowid(); }

}  // namespace orders
