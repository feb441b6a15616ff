#include "db/records.hpp"

namespace db {

std::error_code PreOrder::BeforeCreate() {
  base::Uuid fresh;
  if (auto error = base::newRandomUuid(fresh)) return error;
  ID = fresh;
  return {};
}

std::int64_t PreOrder::CalcTotal() const {
  std::int64_t total = 0;
  for (const Item& item : Items) total += item.Product.Price;
  return total;
}

}  // namespace db
