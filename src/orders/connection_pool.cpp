/*
 * Lends SQLite connections, reusing the one returned last and opening a new one only when none is
 * idle and fewer than kMaxConnections are open. A Lease hands its connection back through giveBack
 * on destruction or when assigned over, which wakes one waiting borrower.
 */
#include "orders/connection_pool.hpp"

#include <SQLiteCpp/Exception.h>

namespace orders {

ConnectionPool::Lease::Lease(Lease&& other) noexcept
    : pool_(other.pool_), connection_(std::move(other.connection_)) {
  other.pool_ = nullptr;
}

ConnectionPool::Lease& ConnectionPool::Lease::operator=(Lease&& other) noexcept {
  if (this == &other) return *this;
  // The connection held so far goes back first; overwriting it would close it while open_ still
  // counted it.
  if (pool_ != nullptr && connection_) pool_->giveBack(std::move(connection_));
  pool_ = other.pool_;
  connection_ = std::move(other.connection_);
  other.pool_ = nullptr;
  return *this;
}

ConnectionPool::Lease::~Lease() {
  if (pool_ != nullptr && connection_) pool_->giveBack(std::move(connection_));
}

ConnectionPool::ConnectionPool(std::string path, std::unique_ptr<SQLite::Database> first)
    : path_(std::move(path)) {
  idle_.push_back(std::move(first));
  open_ = 1;
}

std::unique_ptr<SQLite::Database> ConnectionPool::open(const std::string& path, int flags) {
  return std::make_unique<SQLite::Database>(path, flags, kBusyTimeoutMs);
}

Result<ConnectionPool::Lease> ConnectionPool::acquire() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [this] { return !idle_.empty() || open_ < kMaxConnections; });
  if (!idle_.empty()) {
    auto connection = std::move(idle_.back());
    idle_.pop_back();
    return Lease(this, std::move(connection));
  }
  // The slot is counted before unlocking, so that borrowers arriving during the open cannot pass
  // the limit.
  ++open_;
  lock.unlock();
  try {
    // The file exists since start-up; a vanished one is an error, not a new empty database.
    return Lease(this, open(path_, SQLite::OPEN_READWRITE));
  } catch (const SQLite::Exception& e) {
    lock.lock();
    // Frees the slot that no connection came to fill, so that a waiting borrower may try.
    --open_;
    returned_.notify_one();
    return failure(e.what());
  }
}

void ConnectionPool::giveBack(std::unique_ptr<SQLite::Database> connection) {
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
  }
  returned_.notify_one();
}

}  // namespace orders
