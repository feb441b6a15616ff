#pragma once
// The pre-orders as the shop stores them, read from the database file without
// writing to it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "orders/date_time.hpp"
#include "orders/store.hpp"

namespace tools {

// The payment status that means the order is paid.
inline constexpr char kPaidStatus[] = "paid";

// One pre-order with the state of its newest payment attempt.
struct OrderRow {
  std::string orderId;  // the 36-character order id
  std::string number;   // the short order number; empty for orders stored before numbers
  orders::DateTime createdAt;
  std::string name;
  std::string email;
  std::string address;
  std::string postcode;
  std::string city;
  std::size_t copies = 0;  // item rows of the order
  bool hasPayment = false;
  std::string state;             // status of the payment row created last; empty without one
  std::int64_t amountCents = 0;  // amount of that payment row; 0 without one
  std::optional<orders::DateTime> shippedAt;  // absent until mirel-orders --ship
  std::string trackCode;                  // the shipment's track-and-trace code; may be empty
};

// Which orders a listing shows.
enum class OrderFilter {
  kAll,
  kPaid,       // the newest payment is paid
  kShipped,    // shipped, in any payment state
  kUnshipped,  // paid and not shipped yet: the CDs still to send
};

// Every row in creation order, or why the file cannot be listed.
using OrderListing = base::Result<std::vector<OrderRow>, std::string>;

// A paid order whose confirmation mail no server has accepted yet.
struct UnsentRow {
  std::string orderId;
  std::string name;
  std::string email;
  orders::DateTime paidAt;                      // when the payment became paid
  std::int64_t attempts = 0;                // attempts started so far
  std::string lastError;                    // empty before the first failure
  std::optional<orders::DateTime> nextAttempt;  // absent: given up
  std::string state;                        // the payment's status now
};

// Every row oldest first, or why the file cannot be listed.
using UnsentListing = base::Result<std::vector<UnsentRow>, std::string>;

// The orders of the database file at `databasePath`, opened read-only (a missing
// file is an error, never created). Rows marked deleted are left out, as the
// server leaves them out. The newest payment is the first row of the pending
// page's own load. `filter` says which orders are listed. A file written before
// shipments were recorded has none shipped.
OrderListing listOrders(const std::string& databasePath, OrderFilter filter);

// The database file at `databasePath`, opened for writing without a statement
// log and brought up to the shop's tables as the server does at start; nullptr
// with `error` set when it is missing (never created here) or cannot be opened.
std::unique_ptr<orders::Store> openForWriting(const std::string& databasePath, std::string& error);

// The confirmation mails of the database file at `databasePath` not yet sent,
// read as listOrders reads. A file written before mails were recorded has none.
UnsentListing listUnsent(const std::string& databasePath);

}  // namespace tools
