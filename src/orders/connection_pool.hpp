#pragma once
// SQLite connections to one database file, lent out one borrower at a time.
// Safe for concurrent use; the pool must outlive every lease.
#include <SQLiteCpp/Database.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orders/internal/error.hpp"

namespace orders {

// How long a statement waits for a lock another connection or process holds,
// so that concurrent writers queue instead of failing.
inline constexpr int kBusyTimeoutMs = 5000;
// Beyond this many open connections borrowers wait for a returned one: each
// connection costs a file descriptor and a page cache.
inline constexpr std::size_t kMaxConnections = 32;

class ConnectionPool {
 public:
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    ~Lease();
    SQLite::Database& database() { return *connection_; }

   private:
    friend class ConnectionPool;
    Lease(ConnectionPool* pool, std::unique_ptr<SQLite::Database> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    ConnectionPool* pool_ = nullptr;
    std::unique_ptr<SQLite::Database> connection_;
  };

  // `first` is an open connection to `path`; further ones are opened on demand.
  ConnectionPool(std::string path, std::unique_ptr<SQLite::Database> first);

  // A free connection, or a new one; the error of opening one otherwise.
  Result<Lease> acquire();

  // Opens a connection with the store's settings (read-write, busy timeout).
  // Throws SQLite::Exception when it cannot.
  static std::unique_ptr<SQLite::Database> open(const std::string& path, int flags);

 private:
  void giveBack(std::unique_ptr<SQLite::Database> connection);

  const std::string path_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<SQLite::Database>> idle_;
  std::size_t open_ = 0;
};

}  // namespace orders
