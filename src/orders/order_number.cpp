#include "orders/order_number.hpp"

#include <fmt/format.h>

namespace orders {

std::string orderNumberText(const PreOrder& order) {
  if (order.Number <= 0) return {};
  // "YYYY-..." in the zone the order was stored in.
  std::string year = order.CreatedAt.logText().substr(0, 4);
  return fmt::format("SM-{}-{:04}", year, order.Number);
}

}  // namespace orders
