#pragma once
// Brings the database file's schema up to the shop's tables: creates missing
// tables, adds missing columns, creates the deleted_at indexes. Never drops,
// alters or touches rows. Errors are logged, never returned: after the first
// failing statement the remaining ones are only logged, not run.
#include <source_location>

#include "orders/store.hpp"
#include "orders/table.hpp"
#include "orders/tables.hpp"

namespace orders {

// Migrates the given tables in order on one connection.
void migrateTables(Store& store, const std::vector<TableSchema>& tables,
                   std::source_location where);

}  // namespace orders
