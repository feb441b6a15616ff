#pragma once
// One borrowed connection for the statements of one store operation. Runs and
// logs statements on behalf of the call site `where`. Not thread-safe: one
// operation, one thread.
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <functional>
#include <source_location>
#include <string_view>

#include "db/connection_pool.hpp"
#include "db/error.hpp"
#include "db/store.hpp"
#include "db/value.hpp"

namespace db {

class Session {
 public:
  // Borrows a connection; a failure to get one shows in ready().
  Session(Store& store, std::source_location where);

  // The error of borrowing the connection, already logged.
  const Error& ready() const { return ready_; }

  // Runs a statement that returns no rows; the result is the count of changed rows.
  Result<std::int64_t> execute(std::string_view sql, const Values& values);
  // Runs a query and hands each row to onRow; stops at the first error onRow returns.
  Error query(std::string_view sql, const Values& values,
              const std::function<Error(SQLite::Statement& row)>& onRow);
  // Logs a statement as it would run, without running it.
  void logNotRun(std::string_view sql, const Values& values);

  // Runs body inside one write transaction: commit when it succeeds, roll back
  // when it (or the commit) fails; returns the first error.
  Error writeTransaction(const std::function<Error()>& body);

  std::int64_t lastInsertRowId();
  DateTime now() const { return store_.now(); }
  // Logs an error that did not come from a statement (every kind but "record not found").
  void logError(const Error& error);

  // The borrowed connection, for look-ups that the statement log leaves out.
  SQLite::Database& connection() { return lease_.database(); }

 private:
  Error failed(const std::exception& e);

  Store& store_;
  std::source_location where_;
  ConnectionPool::Lease lease_;
  Error ready_;
};

}  // namespace db
