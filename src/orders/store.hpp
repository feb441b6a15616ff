#pragma once
// The database handle: the connection pool to ROOT_DIR/data/db/data.db, the
// statement log, the gate that orders the pool's use of the file, and the clock
// the store's timestamps come from. Safe for concurrent use; destroying it closes
// the database.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>

#include "base/output.hpp"
#include "base/time_format.hpp"
#include "orders/connection_pool.hpp"
#include "orders/date_time.hpp"
#include "orders/internal/error.hpp"
#include "orders/internal/statement_log.hpp"

namespace orders {

inline constexpr char kDatabaseFile[] = "data/db/data.db";

// The gate orders this process's own use of the database file so that its connections
// never find it busy because of each other: write transactions enter one at a
// time in arrival order, and a commit waits for running reads while new reads
// wait for the commit. SQLite's sleeping retries alone let a busy writer starve
// the others; the busy timeout still covers other processes. Safe for
// concurrent use.
class AccessGate {
 public:
  void enterWriter();
  void leaveWriter();
  void enterRead();
  void leaveRead();
  // Only the writer holding the writer turn commits.
  void enterCommit();
  void leaveCommit();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
  int reads_ = 0;
  bool commitWaiting_ = false;
  bool committing_ = false;
};

// Holds one side of the gate for the life of the object.
template <void (AccessGate::*Enter)(), void (AccessGate::*Leave)()>
class GateHold {
 public:
  explicit GateHold(AccessGate& gate) : gate_(gate) { (gate_.*Enter)(); }
  ~GateHold() { (gate_.*Leave)(); }
  GateHold(const GateHold&) = delete;
  GateHold& operator=(const GateHold&) = delete;

 private:
  AccessGate& gate_;
};

using WriterTurn = GateHold<&AccessGate::enterWriter, &AccessGate::leaveWriter>;
using ReadTurn = GateHold<&AccessGate::enterRead, &AccessGate::leaveRead>;
using CommitTurn = GateHold<&AccessGate::enterCommit, &AccessGate::leaveCommit>;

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
