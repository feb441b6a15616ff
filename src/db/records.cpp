#include "db/records.hpp"

namespace db {

std::error_code PreOrder::BeforeCreate() {
  base::Uuid fresh;
  if (auto error = base::newRandomUuid(fresh)) return error;
  ID = fresh;
  return {};
}

}  // namespace db
