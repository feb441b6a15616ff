#pragma once
// The statements the shop issues, one function each. Every function runs on a
// connection of its own from the store's pool and writes its statements and
// errors (but "record not found") to the statement log under the caller's
// source location. Safe for concurrent use; the store must outlive the call.
#include <cstdint>
#include <optional>
#include <source_location>
#include <string_view>
#include <vector>

#include "orders/internal/error.hpp"
#include "orders/records.hpp"
#include "orders/store.hpp"

namespace orders {

using Where = std::source_location;

// The one product on sale, the CD, entered by the operator.
inline constexpr std::uint64_t kShopProductId = 2;

// The payment status that keeps an order's copies for good.
inline constexpr std::string_view kPaidStatus = "paid";
// A newest payment in one of these ends the attempt: the order's copies go back on sale.
bool releasesCopies(std::string_view status);

// What an order found of the stock when it asked for its copies.
struct Reservation {
  bool granted = true;    // the copies are the order's
  std::int64_t left = 0;  // when refused: copies still for sale (0: sold out, or not for sale)
};

// products where "id = 2": zero or one product, or the read error.
Result<std::vector<Product>> loadProductsForSale(Store& store, Where where = Where::current());

// Sets the copies for sale of the product on sale (absent: no limit);
// "record not found" when there is no product on sale.
Status setStock(Store& store, std::optional<std::int64_t> copies, Where where = Where::current());

// The same product as one record; "record not found" when absent.
Result<Product> loadProductForSale(Store& store, Where where = Where::current());

// Inserts the order with a new order id and timestamps (set in `order` even on failure).
Status insertPreOrder(Store& store, PreOrder& order, Where where = Where::current());

// Inserts one copy; `item` gets its row id and timestamps.
Status insertItem(Store& store, Item& item, Where where = Where::current());

// Places an order in one transaction: takes `copies` off the stock of the product
// on sale (refused, storing nothing, when fewer are left or the product is not for
// sale), gives the order the next order number, and inserts it (as insertPreOrder)
// with its `copies` items, so that an order is stored whole or not at all and two
// orders never share the last copies. `order` holds its id, number, Reserved and
// timestamps once granted; its Items are not filled.
Result<Reservation> insertOrderWithItems(Store& store, PreOrder& order, std::int64_t copies,
                                         Where where = Where::current());

// For a new attempt at paying: an order whose copies were released takes them
// again (refused, changing nothing, when too few are left); an order that still
// holds them is granted as it is.
Result<Reservation> reserveAgain(Store& store, PreOrder& order, Where where = Where::current());

// Reloads `order` by its id, then its Items and their Product. An order without
// id is "record not found" and reads nothing.
Status loadOrderWithItems(Store& store, PreOrder& order, Where where = Where::current());

// Inserts one payment attempt; `payment` gets its row id and timestamps. A payment
// already stored under the same provider id (the provider answered a repeated
// request with it) is left as it is and not stored twice.
Status insertPayment(Store& store, MolliePayment& payment, Where where = Where::current());

// The order whose id text is exactly `orderId`, with Items and their Product;
// "record not found" when none.
Result<PreOrder> findOrderWithItems(Store& store, std::string_view orderId,
                                    Where where = Where::current());

// The payment row with Mollie's id `molliePaymentId`, with its PreOrder (without
// items); "record not found" when none.
Result<MolliePayment> findPaymentWithOrder(Store& store, std::string_view molliePaymentId,
                                           Where where = Where::current());

// Saves a payment row loaded by findPaymentWithOrder: its PreOrder (when found)
// and then the row itself, both with a new UpdatedAt, in one transaction; on
// any error nothing is written. The row is rewritten only while its stored
// status is still `loadedStatus`, so that of concurrent callers that loaded the
// same status exactly one changes it; the others get "record not found" and
// nothing is written for them. With `owed`, the confirmation mail it names is
// recorded for this payment in the same transaction (its PaymentID is set).
// In the same transaction the order's copies follow its payments: released when
// its newest payment ends unpaid (releasesCopies), taken again when a payment of
// a released order becomes paid after all (the stock may then go below zero:
// the buyer has paid, and the operator sees it).
Status savePayment(Store& store, MolliePayment& payment, std::string_view loadedStatus,
                  ConfirmationMail* owed = nullptr, Where where = Where::current());

// The payment rows of the order whose id text is exactly `orderId`, newest first.
Result<std::vector<MolliePayment>> loadPaymentsNewestFirst(Store& store, std::string_view orderId,
                                                           Where where = Where::current());

}  // namespace orders
