/*
 * Gives a PreOrder its random ID; on failure ID stays unchanged.
 */
#include "db/records.hpp"

namespace db {

Status PreOrder::BeforeCreate() {
  base::Uuid fresh;
  if (std::error_code error = base::newRandomUuid(fresh)) return failure(error.message());
  ID = fresh;
  return {};
}

}  // namespace db
