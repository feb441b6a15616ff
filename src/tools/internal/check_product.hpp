#pragma once
// The product on sale as the pre-order page shows it.
#include <optional>
#include <string>

#include "orders/records.hpp"
#include "tools/internal/finding.hpp"

namespace tools {

// A problem when the product's image is an address under /static/ that names
// no file in rootDir/static (the page would show a broken picture), or an
// address nginx does not serve at all. Nothing without a product.
void checkProductImage(const std::string& rootDir, const std::optional<orders::Product>& product,
                       Report& report);

}  // namespace tools
