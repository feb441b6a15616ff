#pragma once
// A store on a fresh database file in a temporary root folder, with its
// statement log captured, and direct access to the file for checking rows.
#include <gtest/gtest.h>
#include <SQLiteCpp/Database.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "orders/records.hpp"
#include "orders/store.hpp"
#include "support/temp_root.hpp"

namespace orderstest {

// One captured statement-log entry, split into its parts.
struct Entry {
  std::string raw;
  std::string sql;    // the statement with its values; empty for an error entry
  long rows = -1;     // rows affected or returned; -1 for an error entry
  std::string error;  // the error text of an error entry
};

Entry parseEntry(const std::string& raw);

class StoreTest : public ::testing::Test {
 protected:
  // GetDB on the temporary root, the log going to `entries()`.
  std::shared_ptr<orders::Store> open(const base::Clock* clock = nullptr);
  std::vector<Entry> entries();
  std::vector<std::string> statements();  // the sql of every statement entry
  void clearLog();

  // A direct connection to the database file, outside the store.
  SQLite::Database raw();
  void exec(const std::string& sql);
  std::string text(const std::string& sql);  // first column of the first row, "NULL" for NULL

  // The shop's product row id 2, entered as the operator would.
  void addShopProduct(std::int64_t price);
  // A pre-order with `copies` items and one payment row, as the ordering page stores them.
  orders::PreOrder placeOrder(orders::Store& store, int copies, const std::string& mollieId);

  testsupport::TempRoot root;

 private:
  std::mutex mutex_;
  std::vector<std::string> raw_;
};

}  // namespace orderstest
