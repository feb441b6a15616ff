/*
 * Keeps payments in a map behind one mutex and hands out copies, so a payment a caller holds does
 * not follow later status changes.
 */
#include "demo/payment_book.hpp"

namespace demo {

DemoPayment PaymentBook::add(DemoPayment payment) {
  std::lock_guard lock(mutex_);
  // Overwrites any id the caller set; counting under the lock gives concurrent calls different
  // ids.
  payment.id = "tr_demo" + std::to_string(next_++);
  payments_[payment.id] = payment;
  return payment;
}

std::optional<DemoPayment> PaymentBook::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = payments_.find(id);
  if (it == payments_.end()) return std::nullopt;
  return it->second;
}

std::optional<DemoPayment> PaymentBook::setStatus(const std::string& id, const std::string& status) {
  std::lock_guard lock(mutex_);
  auto it = payments_.find(id);
  if (it == payments_.end()) return std::nullopt;
  it->second.status = status;
  return it->second;
}

}  // namespace demo
