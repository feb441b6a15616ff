#pragma once
// The database handle: the connection pool to ROOT_DIR/data/db/data.db, the
// statement log and the clock the store's timestamps come from.
// Safe for concurrent use; destroying it closes the database.
#include <memory>
#include <source_location>
#include <string>
#include <string_view>

#include "base/output.hpp"
#include "base/time_format.hpp"
#include "orders/internal/access_gate.hpp"
#include "orders/connection_pool.hpp"
#include "orders/date_time.hpp"
#include "orders/internal/error.hpp"
#include "orders/internal/statement_log.hpp"

namespace orders {

inline constexpr char kDatabaseFile[] = "data/db/data.db";

struct StoreOptions {
  // Receives the statement log; empty switches it off (benchmarks).
  LogSink statementSink = base::plainText;
  // Source of timestamps and log times; must outlive the store. Null means the system clock.
  const base::Clock* clock = nullptr;
};

class Store {
 public:
  Store(std::string path, std::unique_ptr<SQLite::Database> first, const StoreOptions& options);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::string& path() const { return path_; }
  ConnectionPool& pool() { return pool_; }
  AccessGate& gate() { return gate_; }
  StatementLog& log() { return log_; }
  // The current time of the store's clock in the local zone.
  DateTime now() const { return DateTime::local(clock_.now()); }

 private:
  const std::string path_;
  const base::Clock& clock_;
  StatementLog log_;
  ConnectionPool pool_;
  AccessGate gate_;
};

// Opens rootDir/data/db/data.db read-write (created when missing; its folder must
// exist), logs "Connect to DB on path: ...", checks the connection once. On failure
// nothing stays open and the error is returned.
Result<std::unique_ptr<Store>> initDB(std::string_view rootDir, const StoreOptions& options = {});

// initDB, then the migration of products, items, pre_orders and mollie_payments;
// migration errors are only logged. Throws base::StartupError("failed to connect
// database") when initDB fails. `where` is the call site shown in the statement log.
std::unique_ptr<Store> GetDB(std::string_view rootDir, const StoreOptions& options = {},
                             std::source_location where = std::source_location::current());

}  // namespace orders
