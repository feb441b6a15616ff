#pragma once
// Orders handed to the post, and buyers' data erased on request or after the
// retention the operator keeps. Used by mirel-orders; every function runs on a
// connection of its own and logs its statements as the shop's are logged.
// Safe for concurrent use.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "orders/internal/error.hpp"
#include "orders/records.hpp"
#include "orders/statements.hpp"
#include "orders/store.hpp"

namespace orders {

// The shipment of order `orderId`; nullopt when it has not been shipped.
Result<std::optional<Shipment>> findShipment(Store& store, const base::Uuid& orderId,
                                             Where where = Where::current());

// Every shipment, in the order recorded.
Result<std::vector<Shipment>> loadShipments(Store& store, Where where = Where::current());

// Records in one transaction that order `orderId` was shipped now (with
// `trackCode`, possibly empty) and that the buyer is owed a mail saying so,
// due now, for the paid payment row `paymentId`. Returns the shipment.
Result<Shipment> recordShipment(Store& store, const base::Uuid& orderId, std::string trackCode,
                                std::uint64_t paymentId, Where where = Where::current());

// The orders whose buyer data (name, e-mail, address, postcode, city) is still
// kept: those of `email` (any letter case), or with `email` empty, those
// shipped before `shippedBefore`. Amounts and dates are never erased.
struct BuyerSelection {
  std::string email;
  std::optional<DateTime> shippedBefore;
};

// The ids of the orders `selection` names whose buyer data is still kept.
Result<std::vector<base::Uuid>> ordersToForget(Store& store, const BuyerSelection& selection,
                                               Where where = Where::current());

// Erases the buyer data of `orders` in one transaction, and gives up the mails
// still owed to them, which could no longer be addressed. Returns how many
// orders were changed.
Result<std::int64_t> forgetBuyers(Store& store, const std::vector<base::Uuid>& orders,
                                  Where where = Where::current());

}  // namespace orders
