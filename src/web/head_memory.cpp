/*
 * Keeps a shared total within its limit by adding or subtracting only the change in one account's
 * share.
 */
#include "web/internal/head_memory.hpp"

namespace web {

bool HeadMemory::Account::chargeTo(std::size_t bytes) {
  if (bytes == charged_) return true;
  if (bytes < charged_) {
    pool_.held_.fetch_sub(charged_ - bytes, std::memory_order_relaxed);
    charged_ = bytes;
    return true;
  }
  const std::size_t more = bytes - charged_;
  std::size_t held = pool_.held_.load(std::memory_order_relaxed);
  // A failed exchange reloads held, so each retry tests the limit afresh.
  do {
    if (held + more > pool_.limit_) return false;
  } while (!pool_.held_.compare_exchange_weak(held, held + more, std::memory_order_relaxed));
  charged_ = bytes;
  return true;
}

}  // namespace web
