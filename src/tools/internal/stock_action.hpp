#pragma once
// mirel-orders --stock: the copies of the product on sale still for sale.
#include <optional>
#include <string>

namespace tools {

// Shows the copies for sale in the database file at `databasePath` as
// "stock: 12 copies for sale" or "stock: no limit"; with `newStock` ("unlimited"
// or a count of digits) sets them first. The file is never created. Returns
// 0, or 1 with the reason on standard error.
int showOrSetStock(const std::string& databasePath, const std::optional<std::string>& newStock);

}  // namespace tools
