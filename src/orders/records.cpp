/*
 * Gives a new order its random id before its row is inserted.
 */
#include "orders/records.hpp"

namespace orders {

Status PreOrder::BeforeCreate() {
  auto fresh = base::newRandomUuid();
  if (!fresh) return failure(fresh.error().message());
  ID = fresh.value();
  return {};
}

}  // namespace orders
