/*
 * Checks that the picture address stored with the product leads to something the site can show.
 * Web addresses on other hosts are accepted without a request, an address outside /static/ is
 * reported, and one under it is turned into a path below the root and looked up on disk.
 */
#include "tools/internal/checks.hpp"

#include <fmt/format.h>

#include <filesystem>

#include "base/path.hpp"
#include "orders/store.hpp"

namespace tools {
namespace {

// nginx serves the root's static/ folder under this address.
constexpr std::string_view kStaticPrefix = "/static/";

}  // namespace

void checkProductImage(const std::string& rootDir, const std::optional<orders::Product>& product,
                       Report& report) {
  if (!product || product->Image.empty()) return;
  const std::string& image = product->Image;
  const std::string database = base::joinPath(rootDir, orders::kDatabaseFile);
  if (image.starts_with("https://") || image.starts_with("http://")) return;
  if (!image.starts_with(kStaticPrefix)) {
    report.leftOut(database, fmt::format("the product's image \"{}\" is not an address under {}, where "
                                         "the site's pictures are served",
                                         image, kStaticPrefix));
    return;
  }
  // The address without its query or fragment, as nginx looks it up.
  const std::string relative = image.substr(1, image.find_first_of("?#") - 1);
  // "/static/cd.jpg?v=2" has its mark at 14, so 13 characters from position 1 give
  // "static/cd.jpg". Without a mark the count is huge and substr stops at the end.
  const std::string file = base::joinPath(rootDir, relative);
  // With an error code the lookup does not throw; a path that cannot be examined counts as
  // missing.
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(file, ignored)) {
    report.leftOut(database, fmt::format("the product's image \"{}\" names no file: {} is missing; the "
                                         "pre-order page would show a broken picture",
                                         image, file));
  }
}

}  // namespace tools
