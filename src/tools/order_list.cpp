#include "tools/internal/order_list.hpp"

#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "db/confirmations.hpp"
#include "db/connection_pool.hpp"
#include "db/operations.hpp"
#include "db/order_number.hpp"
#include "db/related.hpp"
#include "db/session.hpp"
#include "db/shop.hpp"
#include "db/store.hpp"
#include "db/tables.hpp"

namespace tools {
namespace {

// Rows in the order they were inserted; a stable sort by the stored instant then
// gives creation order even for rows whose times were written with another offset.
const db::Condition kInsertionOrder{"", {}, "rowid"};

std::unique_ptr<db::Store> openReadOnly(const std::string& path) {
  auto connection = db::ConnectionPool::open(path, SQLite::OPEN_READONLY);
  db::StoreOptions quiet;
  quiet.statementSink = nullptr;  // the listing is this tool's only output
  return std::make_unique<db::Store>(path, std::move(connection), quiet);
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
  row.number = db::orderNumberText(order);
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
    std::unique_ptr<db::Store> store = openReadOnly(path);
    return list(*store);
  } catch (const SQLite::Exception& e) {
    return base::fail(std::string(e.what()));
  }
}

}  // namespace

OrderListing listOrders(const std::string& databasePath, bool paidOnly) {
  return listFrom<OrderListing>(databasePath, [paidOnly](db::Store& store) -> OrderListing {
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
      if (!paidOnly || row.state == kPaidStatus) rows.push_back(std::move(row));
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
