/*
 * Runs the SQL of one store operation on its borrowed connection, turning exceptions into Error
 * values and logging each statement with its duration and row count. Reads take their turn at the
 * store's gate inside query. execute takes none, so writes get theirs from writeTransaction, which
 * holds it from before BEGIN until after COMMIT or ROLLBACK.
 */
#include "db/session.hpp"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <chrono>

namespace db {
namespace {

using Stopwatch = std::chrono::steady_clock;

void bindAll(SQLite::Statement& statement, const Values& values) {
  // SQLite numbers its parameters from 1.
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
            // SQLite keeps a pointer into this string, so values must outlive the statement;
            // execute and query ensure that by holding the statement in an inner scope.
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

Error Session::failed(const std::exception& e) {
  Error error = Error::failure(e.what());
  logError(error);
  return error;
}

void Session::logError(const Error& error) {
  if (error && !error.isRecordNotFound()) store_.log().error(where_, error.message());
}

Result<std::int64_t> Session::execute(std::string_view sql, const Values& values) {
  sqlite3* handle = connection().getHandle();
  auto started = Stopwatch::now();
  std::int64_t changed = 0;
  Error error;
  try {
    SQLite::Statement statement(connection(), std::string(sql));
    bindAll(statement, values);
    // The difference of running totals gives 0 for statements such as CREATE TABLE, where
    // sqlite3_changes would still report the previous write. A total going from 40 to 41 means one
    // changed row.
    auto before = sqlite3_total_changes64(handle);
    statement.exec();
    changed = sqlite3_total_changes64(handle) - before;
  } catch (const std::exception& e) {
    error = Error::failure(e.what());
  }
  store_.log().statement(where_, Stopwatch::now() - started, sql, values, changed);
  logError(error);
  return {changed, error};
}

Error Session::query(std::string_view sql, const Values& values,
                     const std::function<Error(SQLite::Statement& row)>& onRow) {
  auto started = Stopwatch::now();
  std::int64_t rows = 0;
  Error error;
  try {
    // Declared before the statement so that it is destroyed after it: the read has ended by the
    // time the turn is given back.
    ReadTurn turn(store_.gate());
    SQLite::Statement statement(connection(), std::string(sql));
    bindAll(statement, values);
    while (!error && statement.executeStep()) {
      ++rows;
      // An error returned here ends the loop, with its row already counted; an exception thrown by
      // onRow becomes a failure below.
      error = onRow(statement);
    }
  } catch (const std::exception& e) {
    error = Error::failure(e.what());
  }
  store_.log().statement(where_, Stopwatch::now() - started, sql, values, rows);
  logError(error);
  return error;
}

void Session::logNotRun(std::string_view sql, const Values& values) {
  store_.log().statement(where_, std::chrono::nanoseconds(0), sql, values, 0);
}

// Must not be nested within one session, since SQLite refuses a BEGIN inside an open transaction.
Error Session::writeTransaction(const std::function<Error()>& body) {
  WriterTurn turn(store_.gate());
  try {
    // IMMEDIATE takes the write lock at once, so a busy database shows before body has run and not
    // at its first write.
    runQuietly(connection(), "BEGIN IMMEDIATE");
  } catch (const std::exception& e) {
    return failed(e);
  }
  Error error = body();
  if (!error) {
    try {
      CommitTurn commit(store_.gate());
      runQuietly(connection(), "COMMIT");
    } catch (const std::exception& e) {
      error = failed(e);
    }
  }
  // A failed COMMIT leaves the transaction open as well.
  if (error && sqlite3_get_autocommit(connection().getHandle()) == 0) {
    try {
      runQuietly(connection(), "ROLLBACK");
    } catch (const std::exception& e) {
      // Only logged, so the caller still receives the error that caused the rollback.
      failed(e);
    }
  }
  return error;
}

std::int64_t Session::lastInsertRowId() { return connection().getLastInsertRowid(); }

}  // namespace db
