/*
 * Opens the shop's database and makes its connections take turns. GetDB calls initDB, which opens
 * and probes the first connection and hands it to the Store's pool, then runs both migrations.
 * AccessGate keeps its state under one mutex and one condition variable, and each waiter rechecks
 * its own condition on waking.
 */
#include "orders/store.hpp"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include "base/path.hpp"
#include "orders/internal/migration.hpp"
#include "orders/order_tokens.hpp"

namespace orders {
namespace {

// Reads the schema, so that a file that is not a database fails here and not later.
void checkConnection(SQLite::Database& connection) {
  SQLite::Statement check(connection, "SELECT count(*) FROM sqlite_master");
  check.executeStep();
}

}  // namespace

// Members are initialised in the order they are declared: log_ uses clock_ and pool_ uses path_,
// so those two must stay declared ahead of them.
Store::Store(std::string path, std::unique_ptr<SQLite::Database> first, const StoreOptions& options)
    : path_(std::move(path)),
      clock_(options.clock != nullptr ? *options.clock : base::systemClock()),
      log_(options.statementSink, clock_),
      pool_(path_, std::move(first)) {}

Result<std::unique_ptr<Store>> initDB(std::string_view rootDir, const StoreOptions& options) {
  std::string path = base::joinPath(rootDir, kDatabaseFile);
  base::logf("Connect to DB on path: {}", path);
  try {
    auto first = ConnectionPool::open(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    checkConnection(*first);
    return std::make_unique<Store>(path, std::move(first), options);
  } catch (const SQLite::Exception& e) {
    return failure(e.what());
  }
}

std::unique_ptr<Store> GetDB(std::string_view rootDir, const StoreOptions& options,
                             std::source_location where) {
  Result<std::unique_ptr<Store>> opened = initDB(rootDir, options);
  if (!opened) throw base::StartupError("failed to connect database");
  migrateShopTables(*opened.value(), where);
  migrateOrderTokens(*opened.value(), where);
  return std::move(opened).value();
}

void AccessGate::enterWriter() {
  std::unique_lock lock(mutex_);
  std::uint64_t ticket = nextTicket_++;
  // Both counters start at 0, so writer 0 passes at once; writer 1 sleeps until leaveWriter raises
  // serving_ to 1.
  changed_.wait(lock, [&] { return serving_ == ticket; });
}

void AccessGate::leaveWriter() {
  {
    std::lock_guard lock(mutex_);
    ++serving_;
  }
  // Waiters wait for different things, so waking just one could pick a thread that cannot go on.
  changed_.notify_all();
}

void AccessGate::enterRead() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !commitWaiting_ && !committing_; });
  ++reads_;
}

void AccessGate::leaveRead() {
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    last = --reads_ == 0;
  }
  if (last) changed_.notify_all();
}

void AccessGate::enterCommit() {
  std::unique_lock lock(mutex_);
  // Raised before the wait to hold back new reads; otherwise overlapping reads could keep reads_
  // above 0 without end. The committing thread must hold no read itself, or the wait never
  // finishes.
  commitWaiting_ = true;
  changed_.wait(lock, [&] { return reads_ == 0; });
  commitWaiting_ = false;
  committing_ = true;
}

void AccessGate::leaveCommit() {
  {
    std::lock_guard lock(mutex_);
    committing_ = false;
  }
  changed_.notify_all();
}

}  // namespace orders
