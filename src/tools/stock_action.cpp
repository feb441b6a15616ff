/*
 * Shows the stock of the product on sale, or changes it first and then shows it. Both ways end in
 * the same read, so the printed figure is what the database holds after the change. Failures go
 * through fail, which names the database file and gives status 1.
 */
#include "tools/internal/stock_action.hpp"

#include <SQLiteCpp/Exception.h>
#include <unistd.h>

#include <cstdio>

#include "base/output.hpp"
#include "orders/connection_pool.hpp"
#include "orders/statements.hpp"
#include "orders/store.hpp"

namespace tools {
namespace {

constexpr char kNoProduct[] = "no product on sale (row 2 of products)";

// No value means no limit, whereas 0 is a real count and prints "stock: 0 copies for sale".
std::string stockText(const std::optional<std::int64_t>& stock) {
  return stock ? "stock: " + std::to_string(*stock) + " copies for sale\n" : "stock: no limit\n";
}

int fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "mirel-orders: %s: %s\n", path.c_str(), why.c_str());
  return 1;
}

}  // namespace

int showOrSetStock(const std::string& databasePath, const std::optional<std::string>& newStock) {
  if (::access(databasePath.c_str(), F_OK) != 0) return fail(databasePath, "no database file there");
  try {
    // Merely showing the stock opens the database read-only.
    const int mode = newStock ? SQLite::OPEN_READWRITE : SQLite::OPEN_READONLY;
    orders::StoreOptions quiet;
    quiet.statementSink = nullptr;  // the answer is this tool's only output
    orders::Store store(databasePath, orders::ConnectionPool::open(databasePath, mode), quiet);
    if (newStock) {
      std::optional<std::int64_t> copies;
      // Expects digits that fit, as the command line's check ensures; the handler below catches
      // only SQLite exceptions. For "unlimited" copies stays empty.
      if (*newStock != "unlimited") copies = std::stoll(*newStock);
      if (orders::Status set = orders::setStock(store, copies); !set) {
        return fail(databasePath, set.error().isRecordNotFound() ? kNoProduct : set.error().message());
      }
    }
    orders::Result<orders::Product> product = orders::loadProductForSale(store);
    if (!product) {
      return fail(databasePath, product.error().isRecordNotFound() ? kNoProduct : product.error().message());
    }
    base::plainText(stockText(product.value().Stock));
    return 0;
  } catch (const SQLite::Exception& e) {
    return fail(databasePath, e.what());
  }
}

}  // namespace tools
