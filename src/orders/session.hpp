#pragma once
// One borrowed connection for the statements of one store operation. Runs and
// logs statements on behalf of the call site `where`. Not thread-safe: one
// operation, one thread. A session exists only with its connection: withSession
// borrows one and hands the session to the operation, or returns the borrowing's
// error without running it.
#include <SQLiteCpp/Statement.h>

#include <cstdint>
#include <functional>
#include <source_location>
#include <string_view>
#include <type_traits>
#include <utility>

#include "orders/connection_pool.hpp"
#include "orders/internal/error.hpp"
#include "orders/store.hpp"
#include "orders/internal/value.hpp"

namespace orders {

class Session;

// Borrows a connection of `store` and runs `operation(session)` on it, returning
// what the operation returns: a Status, a Result<T>, or nothing. When no
// connection can be had, the error is logged under `where` and returned
// without running the operation.
template <class Operation>
auto withSession(Store& store, std::source_location where, Operation&& operation)
    -> std::invoke_result_t<Operation&, Session&>;

class Session {
 public:
  // Runs a statement that returns no rows; the result is the count of changed rows.
  Result<std::int64_t> execute(std::string_view sql, const Values& values);
  // Runs a query and hands each row to onRow; stops at the first error onRow returns.
  Status query(std::string_view sql, const Values& values,
               const std::function<Status(SQLite::Statement& row)>& onRow);
  // Logs a statement as it would run, without running it.
  void logNotRun(std::string_view sql, const Values& values);

  // Runs body inside one write transaction: commit when it succeeds, roll back
  // when it (or the commit) fails; returns the first error.
  Status writeTransaction(const std::function<Status()>& body);

  std::int64_t lastInsertRowId();
  DateTime now() const { return store_.now(); }
  // Logs an error that did not come from a statement (every kind but "record not found").
  void logError(const Error& error);

  // The borrowed connection, for look-ups that the statement log leaves out.
  SQLite::Database& connection() { return lease_.database(); }

 private:
  template <class Operation>
  friend auto withSession(Store& store, std::source_location where, Operation&& operation)
      -> std::invoke_result_t<Operation&, Session&>;

  // `lease` holds a connection.
  Session(Store& store, std::source_location where, ConnectionPool::Lease lease)
      : store_(store), where_(where), lease_(std::move(lease)) {}
  base::Failure<Error> failed(const std::exception& e);

  Store& store_;
  std::source_location where_;
  ConnectionPool::Lease lease_;
};

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<base::Result<T, Error>> : std::true_type {};

template <class Operation>
auto withSession(Store& store, std::source_location where, Operation&& operation)
    -> std::invoke_result_t<Operation&, Session&> {
  using Outcome = std::invoke_result_t<Operation&, Session&>;
  static_assert(std::is_void_v<Outcome> || IsResult<Outcome>::value,
                "a store operation returns a Status, a Result or nothing");
  Result<ConnectionPool::Lease> lease = store.pool().acquire();
  if (!lease) {
    store.log().error(where, lease.error().message());
    if constexpr (IsResult<Outcome>::value) {
      return base::fail(lease.error());
    } else {
      return;
    }
  }
  Session session(store, where, std::move(lease).value());
  return operation(session);
}

}  // namespace orders
