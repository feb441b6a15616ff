#include "tools/internal/checks.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>

#include "albums/catalogue.hpp"
#include "base/file.hpp"
#include "base/path.hpp"
#include "orders/connection_pool.hpp"
#include "orders/statements.hpp"
#include "orders/store.hpp"
#include "events/tour.hpp"

namespace tools {
namespace {

constexpr std::string_view kHomeTour = "solamira";

}  // namespace

base::Result<std::optional<orders::Product>, std::string> readProductForSale(const std::string& rootDir) {
  const std::string path = base::joinPath(rootDir, orders::kDatabaseFile);
  std::error_code ignored;
  // Opening a missing file read-only fails anyway; asking first keeps it that way.
  if (!std::filesystem::is_regular_file(path, ignored)) return std::optional<orders::Product>{};
  try {
    SQLite::Database database(path, SQLite::OPEN_READONLY, orders::kBusyTimeoutMs);
    SQLite::Statement query(database,
                            "SELECT name, image, description, price FROM \"products\" "
                            "WHERE id = ? AND deleted_at IS NULL");
    query.bind(1, static_cast<std::int64_t>(orders::kShopProductId));
    if (!query.executeStep()) return std::optional<orders::Product>{};
    orders::Product product;
    product.ID = orders::kShopProductId;
    product.Name = query.getColumn(0).getText();
    product.Image = query.getColumn(1).getText();
    product.Description = query.getColumn(2).getText();
    product.Price = query.getColumn(3).getInt64();
    return std::optional<orders::Product>(std::move(product));
  } catch (const SQLite::Exception& e) {
    // The SQLite wrapper reports every failure by throwing.
    return base::fail(std::string(e.what()));
  }
}

RootContent readRootContent(const std::string& rootDir) {
  RootContent content;
  content.albums = albums::loadAlbumTree(rootDir, [](const std::string&) {});
  std::string tour;
  // A tour file that cannot be read shows no shows, as the home page then does.
  if (base::readWholeFile(events::tourFilePath(rootDir, kHomeTour), tour)) {
    content.shows = events::parseTour(tour).shows;
  }
  // The pages are rendered without a product when it cannot be read: what is
  // wrong with the database file is the database check's finding, not theirs.
  content.product = readProductForSale(rootDir).valueOr(std::nullopt);
  return content;
}

}  // namespace tools
