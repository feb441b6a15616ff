/*
 * Reads orders and unsent mails from the shop's database into plain rows for printing, and opens
 * that database for the tools that change it. Both listings run inside listFrom, which opens the
 * file read-only and turns a missing file or an SQLite exception into the listing's error. Since a
 * read-only file cannot be given newer tables, they ask hasTable before reading shipments or
 * mails. openForWriting takes the other way and updates the tables, so its callers need no such
 * test.
 */
#include "tools/internal/order_list.hpp"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <source_location>

#include "orders/confirmations.hpp"
#include "orders/connection_pool.hpp"
#include "orders/operations.hpp"
#include "orders/order_number.hpp"
#include "orders/related.hpp"
#include "orders/session.hpp"
#include "orders/statements.hpp"
#include "orders/store.hpp"
#include "orders/shipments.hpp"
#include "orders/tables.hpp"

namespace tools {
namespace {

// Rows in the order they were inserted; a stable sort by the stored instant then
// gives creation order even for rows whose times were written with another offset.
const orders::Condition kInsertionOrder{"", {}, "rowid"};

// The caller chooses the access through `flags` and must catch SQLite::Exception, which is not
// handled here; both callers also test that the file exists beforehand.
std::unique_ptr<orders::Store> openQuiet(const std::string& path, int flags) {
  auto connection = orders::ConnectionPool::open(path, flags);
  orders::StoreOptions quiet;
  quiet.statementSink = nullptr;  // the listing is this tool's only output
  return std::make_unique<orders::Store>(path, std::move(connection), quiet);
}

// Looks at the payment state and the shipping time, so the row must have both filled in. A row
// without payment has an empty state and therefore passes neither kPaid nor kUnshipped.
bool wanted(const OrderRow& row, OrderFilter filter) {
  switch (filter) {
    case OrderFilter::kAll:
      return true;
    case OrderFilter::kPaid:
      return row.state == kPaidStatus;
    case OrderFilter::kShipped:
      return row.shippedAt.has_value();
    case OrderFilter::kUnshipped:
      // Not simply the opposite of kShipped: an unpaid order that was not shipped is in neither
      // list.
      return row.state == kPaidStatus && !row.shippedAt;
  }
  // Reached only for a value that is none of the enumerators; such a filter lists everything.
  return true;
}

orders::Status loadOrdersWithItems(orders::Store& store, std::vector<orders::PreOrder>& orders) {
  // Both loads share one session: first the orders, then the items of all of them together.
  return orders::withSession(store, orders::Where::current(), [&](orders::Session& session) {
    orders::Status loaded = orders::loadList(session, orders::preOrdersTable(), orders, kInsertionOrder);
    if (!loaded) return loaded;
    std::vector<orders::PreOrder*> pointers;
    // The pointers lead into the elements of `orders`, so they are taken once the list is
    // complete; adding to the vector before loadItemsOf returns could move the elements and leave
    // them dangling.
    for (orders::PreOrder& order : orders) pointers.push_back(&order);
    return orders::loadItemsOf(session, pointers);
  });
}

// Fills only what the order itself holds. Payment and shipment fields keep their defaults until
// listOrders sets them, and `copies` is right only when the items have been loaded.
OrderRow rowOf(const orders::PreOrder& order) {
  OrderRow row;
  row.orderId = order.ID.text();
  row.number = orders::orderNumberText(order);
  row.createdAt = order.CreatedAt;
  row.name = order.Name;
  row.email = order.Email;
  row.address = order.Address;
  row.postcode = order.Postcode;
  row.city = order.City;
  row.copies = order.Items.size();
  return row;
}

bool exists(const std::string& path) {
  // True for whatever has that path, a folder included; a folder then fails at opening. A path
  // that cannot be examined counts as missing.
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

orders::Result<bool> hasTable(orders::Store& store, std::string_view table) {
  return orders::withSession(store, orders::Where::current(), [&](orders::Session& session) -> orders::Result<bool> {
    // SQLite lists its tables in sqlite_master, so an older file can be told apart without
    // provoking a "no such table" error. The count query yields one row even when nothing matches,
    // with 0 in it.
    SQLite::Statement lookup(session.connection(),
                             "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    lookup.bind(1, std::string(table));
    return lookup.executeStep() && lookup.getColumn(0).getInt64() > 0;
  });
}

UnsentRow unsentRowOf(const orders::ConfirmationMail& mail, const orders::MolliePayment& payment) {
  UnsentRow row;
  // The order's own id is nil when no order came with the payment; the payment's reference to it
  // then still names the order, though name and e-mail stay empty.
  row.orderId = payment.PreOrder.ID.isNil() ? payment.PreOrderID.text() : payment.PreOrder.ID.text();
  row.name = payment.PreOrder.Name;
  row.email = payment.PreOrder.Email;
  row.paidAt = mail.CreatedAt;
  row.attempts = mail.Attempts;
  row.lastError = mail.LastError;
  row.nextAttempt = mail.DueAt;
  row.state = payment.Status;
  return row;
}

// Opens the database at `path` read-only and lets `list` list from it; a missing
// file (never created here) or a failing statement becomes the listing's error.
template <class Listing, class List>
Listing listFrom(const std::string& path, List list) {
  // Tested before opening so that the user reads a plain reason.
  if (!exists(path)) return base::fail("no database file there");
  try {
    std::unique_ptr<orders::Store> store = openQuiet(path, SQLite::OPEN_READONLY);
    // The rows are built while the store is open and hold their own values, so they stay valid
    // after it closes on return.
    return list(*store);
  } catch (const SQLite::Exception& e) {
    return base::fail(std::string(e.what()));
  }
}

// Every shipment by order id; none when the file predates them.
base::Result<std::map<std::string, orders::Shipment>, std::string> shipmentsByOrder(orders::Store& store) {
  std::map<std::string, orders::Shipment> byOrder;
  orders::Result<bool> kept = hasTable(store, orders::shipmentsTable().name);
  if (!kept) return base::fail(kept.error().message());
  // An empty map makes every order look unshipped, which is true of a file that never recorded
  // shipments.
  if (!kept.value()) return byOrder;
  auto shipments = orders::loadShipments(store);
  if (!shipments) return base::fail(shipments.error().message());
  // The key must be written as rowOf writes the order id, since listOrders looks shipments up by
  // that text. Moving the shipment in the same call is harmless to the key: std::move is only a
  // cast, and the text is made before emplace takes the contents.
  for (orders::Shipment& shipment : shipments.value()) byOrder.emplace(shipment.PreOrderID.text(), std::move(shipment));
  return byOrder;
}

}  // namespace

std::unique_ptr<orders::Store> openForWriting(const std::string& databasePath, std::string& error) {
  if (!exists(databasePath)) {
    error = "no database file there";
    return nullptr;
  }
  try {
    std::unique_ptr<orders::Store> store = openQuiet(databasePath, SQLite::OPEN_READWRITE);
    // Runs before the store is handed out, so shipOrder can query shipments at once even in a file
    // that had no such table. An SQLite exception here counts as a failure to open.
    orders::migrateShopTables(*store, std::source_location::current());
    return store;
  } catch (const SQLite::Exception& e) {
    error = e.what();
    return nullptr;
  }
}

OrderListing listOrders(const std::string& databasePath, OrderFilter filter) {
  return listFrom<OrderListing>(databasePath, [filter](orders::Store& store) -> OrderListing {
    // Read once for all orders, so the loop below needs only a map lookup for each; payments, by
    // contrast, are queried order by order.
    auto shipments = shipmentsByOrder(store);
    if (!shipments) return base::fail(shipments.error());
    std::vector<orders::PreOrder> orders;
    if (orders::Status loaded = loadOrdersWithItems(store, orders); !loaded) {
      return base::fail(loaded.error().message());
    }
    std::stable_sort(orders.begin(), orders.end(), [](const orders::PreOrder& a, const orders::PreOrder& b) {
      // Compares instants, not written times: 10:00 at +02:00 is 08:00 UTC and goes before 09:00
      // UTC.
      return a.CreatedAt.instant() < b.CreatedAt.instant();
    });
    std::vector<OrderRow> rows;
    for (const orders::PreOrder& order : orders) {
      OrderRow row = rowOf(order);
      auto payments = orders::loadPaymentsNewestFirst(store, row.orderId);
      if (!payments) return base::fail(payments.error().message());
      // An order without payments keeps `hasPayment` false, which sets it apart from one whose
      // payment amounts to 0.
      if (!payments.value().empty()) {
        row.hasPayment = true;
        row.state = payments.value().front().Status;
        row.amountCents = payments.value().front().Amount;
      }
      if (auto shipped = shipments.value().find(row.orderId); shipped != shipments.value().end()) {
        row.shippedAt = shipped->second.CreatedAt;
        row.trackCode = shipped->second.TrackCode;
      }
      // The filter comes last because it needs the state and shipping time set just above. `row`
      // must not be used after the move.
      if (wanted(row, filter)) rows.push_back(std::move(row));
    }
    return rows;
  });
}

UnsentListing listUnsent(const std::string& databasePath) {
  return listFrom<UnsentListing>(databasePath, [](orders::Store& store) -> UnsentListing {
    orders::Result<bool> mailsKept = hasTable(store, orders::confirmationMailsTable().name);
    if (!mailsKept) return base::fail(mailsKept.error().message());
    std::vector<UnsentRow> rows;
    // No mail table means no mail is owed: an empty listing, not an error.
    if (!mailsKept.value()) return rows;
    auto unsent = orders::loadUnsentConfirmations(store);
    if (!unsent) return base::fail(unsent.error().message());
    for (const orders::ConfirmationMail& mail : unsent.value()) {
      auto payment = orders::findPaymentWithOrderByKey(store, mail.PaymentID);
      // Only a missing payment is tolerated, so that its owed mail still shows up; another error
      // ends the whole listing rather than giving a partial one.
      if (!payment && !payment.error().isRecordNotFound()) return base::fail(payment.error().message());
      // A payment row that is gone leaves the row with the mail's own fields.
      rows.push_back(unsentRowOf(mail, payment.valueOr(orders::MolliePayment{})));
    }
    return rows;
  });
}

}  // namespace tools
