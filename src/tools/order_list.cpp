#include "tools/internal/order_list.hpp"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <source_location>

#include "db/confirmations.hpp"
#include "db/connection_pool.hpp"
#include "db/operations.hpp"
#include "db/related.hpp"
#include "db/session.hpp"
#include "db/shop.hpp"
#include "db/store.hpp"
#include "db/shipments.hpp"
#include "db/tables.hpp"

namespace tools {
namespace {

// Rows in the order they were inserted; a stable sort by the stored instant then
// gives creation order even for rows whose times were written with another offset.
const db::Condition kInsertionOrder{"", {}, "rowid"};

std::unique_ptr<db::Store> openQuiet(const std::string& path, int flags) {
  auto connection = db::ConnectionPool::open(path, flags);
  db::StoreOptions quiet;
  quiet.statementSink = nullptr;  // the listing is this tool's only output
  return std::make_unique<db::Store>(path, std::move(connection), quiet);
}

bool wanted(const OrderRow& row, OrderFilter filter) {
  switch (filter) {
    case OrderFilter::kAll:
      return true;
    case OrderFilter::kPaid:
      return row.state == kPaidStatus;
    case OrderFilter::kShipped:
      return row.shippedAt.has_value();
    case OrderFilter::kUnshipped:
      return row.state == kPaidStatus && !row.shippedAt;
  }
  return true;
}

db::Status loadOrdersWithItems(db::Store& store, std::vector<db::PreOrder>& orders) {
  return db::withSession(store, db::Where::current(), [&](db::Session& session) {
    db::Status loaded = db::loadList(session, db::preOrdersTable(), orders, kInsertionOrder);
    if (!loaded) return loaded;
    std::vector<db::PreOrder*> pointers;
    for (db::PreOrder& order : orders) pointers.push_back(&order);
    return db::loadItemsOf(session, pointers);
  });
}

OrderRow rowOf(const db::PreOrder& order) {
  OrderRow row;
  row.orderId = order.ID.text();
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
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

db::Result<bool> hasTable(db::Store& store, std::string_view table) {
  return db::withSession(store, db::Where::current(), [&](db::Session& session) -> db::Result<bool> {
    SQLite::Statement lookup(session.connection(),
                             "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
    lookup.bind(1, std::string(table));
    return lookup.executeStep() && lookup.getColumn(0).getInt64() > 0;
  });
}

UnsentRow unsentRowOf(const db::ConfirmationMail& mail, const db::MolliePayment& payment) {
  UnsentRow row;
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
  if (!exists(path)) return base::fail("no database file there");
  try {
    std::unique_ptr<db::Store> store = openQuiet(path, SQLite::OPEN_READONLY);
    return list(*store);
  } catch (const SQLite::Exception& e) {
    return base::fail(std::string(e.what()));
  }
}

// Every shipment by order id; none when the file predates them.
base::Result<std::map<std::string, db::Shipment>, std::string> shipmentsByOrder(db::Store& store) {
  std::map<std::string, db::Shipment> byOrder;
  db::Result<bool> kept = hasTable(store, db::shipmentsTable().name);
  if (!kept) return base::fail(kept.error().message());
  if (!kept.value()) return byOrder;
  auto shipments = db::loadShipments(store);
  if (!shipments) return base::fail(shipments.error().message());
  for (db::Shipment& shipment : shipments.value()) byOrder.emplace(shipment.PreOrderID.text(), std::move(shipment));
  return byOrder;
}

}  // namespace

std::unique_ptr<db::Store> openForWriting(const std::string& databasePath, std::string& error) {
  if (!exists(databasePath)) {
    error = "no database file there";
    return nullptr;
  }
  try {
    std::unique_ptr<db::Store> store = openQuiet(databasePath, SQLite::OPEN_READWRITE);
    db::migrateShopTables(*store, std::source_location::current());
    return store;
  } catch (const SQLite::Exception& e) {
    error = e.what();
    return nullptr;
  }
}

OrderListing listOrders(const std::string& databasePath, OrderFilter filter) {
  return listFrom<OrderListing>(databasePath, [filter](db::Store& store) -> OrderListing {
    auto shipments = shipmentsByOrder(store);
    if (!shipments) return base::fail(shipments.error());
    std::vector<db::PreOrder> orders;
    if (db::Status loaded = loadOrdersWithItems(store, orders); !loaded) {
      return base::fail(loaded.error().message());
    }
    std::stable_sort(orders.begin(), orders.end(), [](const db::PreOrder& a, const db::PreOrder& b) {
      return a.CreatedAt.instant() < b.CreatedAt.instant();
    });
    std::vector<OrderRow> rows;
    for (const db::PreOrder& order : orders) {
      OrderRow row = rowOf(order);
      auto payments = db::loadPaymentsNewestFirst(store, row.orderId);
      if (!payments) return base::fail(payments.error().message());
      if (!payments.value().empty()) {
        row.hasPayment = true;
        row.state = payments.value().front().Status;
        row.amountCents = payments.value().front().Amount;
      }
      if (auto shipped = shipments.value().find(row.orderId); shipped != shipments.value().end()) {
        row.shippedAt = shipped->second.CreatedAt;
        row.trackCode = shipped->second.TrackCode;
      }
      if (wanted(row, filter)) rows.push_back(std::move(row));
    }
    return rows;
  });
}

UnsentListing listUnsent(const std::string& databasePath) {
  return listFrom<UnsentListing>(databasePath, [](db::Store& store) -> UnsentListing {
    db::Result<bool> mailsKept = hasTable(store, db::confirmationMailsTable().name);
    if (!mailsKept) return base::fail(mailsKept.error().message());
    std::vector<UnsentRow> rows;
    if (!mailsKept.value()) return rows;
    auto unsent = db::loadUnsentConfirmations(store);
    if (!unsent) return base::fail(unsent.error().message());
    for (const db::ConfirmationMail& mail : unsent.value()) {
      auto payment = db::findPaymentWithOrderByKey(store, mail.PaymentID);
      if (!payment && !payment.error().isRecordNotFound()) return base::fail(payment.error().message());
      // A payment row that is gone leaves the row with the mail's own fields.
      rows.push_back(unsentRowOf(mail, payment.valueOr(db::MolliePayment{})));
    }
    return rows;
  });
}

}  // namespace tools
