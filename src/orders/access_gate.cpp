/*
 * Admits writers one at a time in the order they took tickets, and lets reads overlap except while
 * a commit waits or runs. All waits share one condition variable, hence notify_all.
 */
#include "orders/internal/access_gate.hpp"

namespace orders {

void AccessGate::enterWriter() {
  std::unique_lock lock(mutex_);
  std::uint64_t ticket = nextTicket_++;
  changed_.wait(lock, [&] { return serving_ == ticket; });
}

void AccessGate::leaveWriter() {
  {
    std::lock_guard lock(mutex_);
    ++serving_;
  }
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
  // Raised before the wait so that new reads hold back; overlapping reads could otherwise keep
  // reads_ above zero.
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
