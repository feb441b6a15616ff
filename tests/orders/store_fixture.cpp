/*
 * Gives tests a store whose log is kept in memory, and a second way into the same database file.
 * open() hands the store a sink that appends raw entries under a lock; entries() parses them on
 * request, and statements() keeps those with a row count. exec() and text() each open their own
 * connection and need the tables, so open() has to run first. placeOrder() stores its rows one by
 * one and leaves the stock alone, unlike insertOrderWithItems.
 */
#include "orders/store_fixture.hpp"

#include <SQLiteCpp/Statement.h>

#include "orders/statements.hpp"

namespace orderstest {

// Tells the two kinds of entry apart by their colour codes. A statement fills sql and rows; an
// error fills error and leaves rows at -1, which statements() uses as its filter.
Entry parseEntry(const std::string& raw) {
  Entry entry{raw, {}, -1, {}};
  const std::string sqlStart = "ms]\033[0m ";
  const std::string rowsStart = " \033[36;31m[";
  const std::string errorStart = "\033[31;1m";
  auto sqlAt = raw.find(sqlStart);
  // Searched from the end, so that similar text inside the SQL is not taken for the row count.
  auto rowsAt = raw.rfind(rowsStart);
  if (sqlAt != std::string::npos && rowsAt != std::string::npos) {
    entry.sql = raw.substr(sqlAt + sqlStart.size(), rowsAt - sqlAt - sqlStart.size());
    // stol stops at the first character that is not a digit, so "1 rows affected" gives 1.
    entry.rows = std::stol(raw.substr(rowsAt + rowsStart.size()));
  } else if (auto errorAt = raw.find(errorStart); errorAt != std::string::npos) {
    auto end = raw.find("\033[0m", errorAt);
    entry.error = raw.substr(errorAt + errorStart.size(), end - errorAt - errorStart.size());
  }
  return entry;
}

std::shared_ptr<orders::Store> StoreTest::open(const base::Clock* clock) {
  orders::StoreOptions options;
  // The sink keeps a pointer to the fixture, so the store must not log after the fixture is gone.
  // Threads may log at the same time, hence the lock, and the text is copied because a string_view
  // does not own it.
  options.statementSink = [this](std::string_view entry) {
    std::lock_guard lock(mutex_);
    raw_.emplace_back(entry);
  };
  options.clock = clock;
  return orders::GetDB(root.path, options);
}

std::vector<Entry> StoreTest::entries() {
  std::lock_guard lock(mutex_);
  std::vector<Entry> out;
  for (const std::string& raw : raw_) out.push_back(parseEntry(raw));
  return out;
}

std::vector<std::string> StoreTest::statements() {
  std::vector<std::string> out;
  for (const Entry& entry : entries()) {
    if (entry.rows >= 0) out.push_back(entry.sql);
  }
  return out;
}

void StoreTest::clearLog() {
  std::lock_guard lock(mutex_);
  raw_.clear();
}

SQLite::Database StoreTest::raw() {
  // Waits up to 5000 milliseconds for a lock instead of failing at once while the store is
  // writing.
  return SQLite::Database(root.file("data/db/data.db"), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
}

void StoreTest::exec(const std::string& sql) { raw().exec(sql); }

std::string StoreTest::text(const std::string& sql) {
  // Kept in a variable because the statement works on this connection, which must outlive it.
  SQLite::Database connection = raw();
  SQLite::Statement query(connection, sql);
  // "<no row>" and "NULL" keep a missing row apart from an empty column. Rows after the first are
  // ignored.
  if (!query.executeStep()) return "<no row>";
  return query.getColumn(0).isNull() ? "NULL" : query.getColumn(0).getString();
}

// Names no stock, so orders for this product are not limited until a test sets one. The id is
// fixed at 2, so call it once per database.
void StoreTest::addShopProduct(std::int64_t price) {
  exec("INSERT INTO products (id, created_at, updated_at, name, image, description, price) "
       "VALUES (2, '2026-01-01 10:00:00+01:00', '2026-01-01 10:00:00+01:00', 'CD', 'cd.jpg', "
       "'Het album', " +
       std::to_string(price) + ")");
}

orders::PreOrder StoreTest::placeOrder(orders::Store& store, int copies, const std::string& mollieId) {
  orders::PreOrder order;
  order.Name = "Anna de Vries";
  order.Email = "anna@example.nl";
  order.Address = "Dorpsstraat 1";
  order.Postcode = "1234 AB";
  order.City = "Utrecht";
  // Comes first because it fills order.ID, which the items and the payment below refer to.
  EXPECT_TRUE(orders::insertPreOrder(store, order));
  for (int i = 0; i < copies; ++i) {
    orders::Item item;
    item.ProductID = orders::kShopProductId;
    item.PreOrderID = order.ID;
    EXPECT_TRUE(orders::insertItem(store, item));
  }
  orders::MolliePayment payment;
  payment.MolliePaymentID = mollieId;
  payment.Amount = 250;
  payment.Status = "open";
  payment.PreOrderID = order.ID;
  EXPECT_TRUE(orders::insertPayment(store, payment));
  return order;
}

}  // namespace orderstest
