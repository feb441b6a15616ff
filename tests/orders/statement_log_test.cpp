/*
 * Checks the text of the statement log: the frame around an entry, how values replace the question
 * marks, and what is written for empty results and errors. The fixture collects the raw entries
 * and splits them into SQL, row count and error message. Two tests do without it, one to see where
 * entries go by default and one to call withValues directly. Where times are compared, zone and
 * clock are fixed, because the log shows local time.
 */
#include "orders/internal/statement_log.hpp"

#include <gtest/gtest.h>


#include "orders/clock_fixture.hpp"
#include "orders/statements.hpp"
#include "orders/store_fixture.hpp"

namespace {

using orderstest::StoreTest;

TEST_F(StoreTest, InsertEntryShowsLocationTimeValuesAndOneRow) {
  // The sample instant is 04:20:23 UTC. Amsterdam is one hour ahead in December, hence 05:20:23 in
  // the expected text.
  orderstest::ZoneGuard zone("Europe/Amsterdam");
  orderstest::ManualClock clock(orderstest::sampleInstant());
  auto store = open(&clock);
  clearLog();
  orders::PreOrder order;
  order.Name = "Anna";
  order.Email = "anna@example.nl";
  // The entry names the source line of the insert call, so the call has to stay directly below
  // this line.
  int line = __LINE__ + 1;
  ASSERT_TRUE(orders::insertPreOrder(*store, order));
  auto log = entries();
  ASSERT_EQ(log.size(), 1u);
  // The duration varies; everything else of the entry is fixed.
  const std::string durationStart = "\033[36;1m[";
  auto from = log[0].raw.find(durationStart) + durationStart.size();
  auto to = log[0].raw.find("ms]", from);
  ASSERT_NE(to, std::string::npos) << log[0].raw;
  std::string duration = log[0].raw.substr(from, to - from);
  EXPECT_EQ(duration.find_first_not_of("0123456789."), std::string::npos) << duration;
  // Size less the index of the dot counts the dot and the digits after it: for 0.12 that is 4 - 1
  // = 3, so two decimals.
  EXPECT_EQ(duration.size() - duration.find('.'), 3u) << duration;
  std::string rest = log[0].raw;
  rest.replace(from, to - from, "D");
  EXPECT_EQ(rest, "\r\n\033[35m(tests/orders/statement_log_test.cpp:" + std::to_string(line) +
                      ")\033[0m \033[33m[2026-12-20 05:20:23]\033[0m \033[36;1m[Dms]\033[0m " +
                      log[0].sql + " \033[36;31m[1 rows affected or returned]\033[0m\n");
  EXPECT_EQ(log[0].sql,
            "INSERT INTO \"pre_orders\" (\"id\",\"created_at\",\"updated_at\",\"deleted_at\","
            "\"name\",\"email\",\"address\",\"postcode\",\"city\",\"status\",\"number\",\"reserved\") "
            "VALUES ('" +
                order.ID.text() +
                "','2026-12-20 05:20:23','2026-12-20 05:20:23',NULL,'Anna','anna@example.nl','','','','',0,0)");
}

TEST_F(StoreTest, NumbersShowBareAndEmptyReadsZeroRows) {
  auto store = open();
  clearLog();
  EXPECT_TRUE(orders::loadProductsForSale(*store).ok());
  orders::Item item;
  item.ProductID = 2;
  EXPECT_TRUE(orders::insertItem(*store, item));
  auto log = entries();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].sql,
            "SELECT * FROM \"products\" WHERE \"products\".\"deleted_at\" IS NULL AND (id = 2)");
  // Zero is a real count from the entry; parseEntry would leave -1 if it had found none.
  EXPECT_EQ(log[0].rows, 0);
  // The product id stands without quotes. The order id was never set and shows as quoted zeros,
  // not as NULL.
  EXPECT_NE(log[1].sql.find("NULL,2,'00000000-0000-0000-0000-000000000000')"), std::string::npos)
      << log[1].sql;
}

TEST_F(StoreTest, RecordNotFoundIsNotLoggedAsAnError) {
  auto store = open();
  clearLog();
  EXPECT_TRUE(orders::loadProductForSale(*store).error().isRecordNotFound());
  auto log = entries();
  // One entry, the query with 0 rows. The record-not-found error reaches the caller but adds no
  // second entry.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rows, 0);
}

TEST_F(StoreTest, UnreadableStoredValueIsAnErrorEntry) {
  auto store = open();
  // The row exists, so the query is logged in the normal way. Its created_at cannot be read as a
  // time, and that error follows as a second entry.
  exec("INSERT INTO products (id, created_at, price) VALUES (2, 'gisteren', 100)");
  clearLog();
  auto product = orders::loadProductForSale(*store);
  ASSERT_FALSE(product.ok());
  const orders::Error& error = product.error();
  EXPECT_FALSE(error.isRecordNotFound());
  auto log = entries();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].error, error.message());
  EXPECT_NE(error.message().find("gisteren"), std::string::npos);
}

TEST(StatementLogOutput, DefaultSinkIsStandardOutput) {
  testsupport::TempRoot root;
  // Capturing starts before GetDB, because creating the tables is already logged while the store
  // opens.
  testing::internal::CaptureStdout();
  auto store = orders::GetDB(root.path);
  EXPECT_TRUE(orders::loadProductsForSale(*store).ok());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("\r\n", 0), 0u);
  EXPECT_NE(out.find("CREATE TABLE \"products\""), std::string::npos);
  EXPECT_NE(out.find("(id = 2) \033[36;31m[0 rows affected or returned]"), std::string::npos);
}

TEST(StatementLogValues, LogFormsOfEveryKind) {
  orderstest::ZoneGuard zone("Europe/Amsterdam");
  base::Uuid id = *base::Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  // One value for each question mark, in order. A quote inside a string is shown as it is, and an
  // unset DateTime shows as zeros rather than as NULL.
  orders::Values values{orders::Null{}, std::int64_t{-7}, std::string("O'Neil"),
                    orders::DateTime::local(orderstest::sampleInstant()), orders::DateTime(), id};
  EXPECT_EQ(orders::withValues("a ? b ? c ? d ? e ? f ?", values),
            "a NULL b -7 c 'O'Neil' d '2026-12-20 05:20:23' e '0000-00-00 00:00:00' f "
            "'0f8fad5b-d9cb-469f-a165-70867728950e'");
}

}  // namespace
