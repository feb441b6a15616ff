#pragma once
// The one-time tokens of the order summary form, in a table of their own
// (order_tokens), so that submitting the same summary twice stores one order.
// A token is claimed when its form is first submitted and then bound to the
// order that submission stored. Each function runs on a connection of its own
// and logs its statements like the shop's others; safe for concurrent use.
#include <optional>
#include <source_location>
#include <string_view>

#include "base/uuid.hpp"
#include "orders/internal/error.hpp"
#include "orders/store.hpp"

namespace orders {

// Creates order_tokens when it is missing; errors are logged, never returned.
void migrateOrderTokens(Store& store, std::source_location where);

// Claims `token`: true when this call claimed it, false when it was claimed before.
Result<bool> claimOrderToken(Store& store, std::string_view token,
                             std::source_location where = std::source_location::current());

// Records the order a claimed token stored.
Status bindOrderToken(Store& store, std::string_view token, const base::Uuid& orderId,
                     std::source_location where = std::source_location::current());

// The order bound to `token`; nullopt while it is claimed but not bound (or
// not claimed at all).
Result<std::optional<base::Uuid>> orderOfToken(
    Store& store, std::string_view token,
    std::source_location where = std::source_location::current());

// Gives a claimed but unbound token up again, after its order could not be stored.
Status releaseOrderToken(Store& store, std::string_view token,
                        std::source_location where = std::source_location::current());

}  // namespace orders
