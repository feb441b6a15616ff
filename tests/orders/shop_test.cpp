/*
 * Runs the order store's insert, load, find and save functions against a real database file and
 * checks the returned structs, the stored rows and the logged SQL. A test opens the store first,
 * because that creates the tables, and then adds the product row and places an order where it
 * needs them. Rows are read back with text() over a connection of its own, so the comparison is
 * with what was committed, not with what the store holds in memory. Tests that count logged
 * statements clear the log beforehand, since opening the store and placing an order write to it
 * too.
 */
#include "orders/statements.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "orders/confirmations.hpp"
#include "orders/order_tokens.hpp"
#include "orders/clock_fixture.hpp"
#include "orders/store_fixture.hpp"

namespace {

using orderstest::StoreTest;

// Goes into the product row through addShopProduct, so totals over loaded items must be multiples
// of it: three items give 3 * 1500 = 4500.
constexpr std::int64_t kPrice = 1500;

// 36 lower-case characters, "-" at 9, 14, 19 and 24 (from 1), "4" at 15, one of "89ab" at 20.
bool isCanonicalVersionFour(const std::string& id) {
  // Has to come first: the fixed indexes 14 and 19 below are only inside the string once its
  // length is known. An empty text ends here.
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // Works in both directions: a missing dash at one of the four places fails, and so does a dash
    // at another place.
    if (dash != (id[i] == '-')) return false;
    if (!dash && std::string_view("0123456789abcdef").find(id[i]) == std::string_view::npos) return false;
  }
  // Index 14 holds the version digit. Index 19 holds the variant, whose top two bits must be 10,
  // which leaves 8 (1000) up to b (1011).
  return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

// The id columns hold this same text form, so the result can be compared with a column or put
// between quotes in SQL.
std::string orderText(const orders::PreOrder& order) { return order.ID.text(); }

// The prices of the loaded items' products: 0 unless each item came with its product.
std::int64_t itemPrices(const orders::PreOrder& order) {
  std::int64_t total = 0;
  for (const orders::Item& item : order.Items) total += item.Product.Price;
  return total;
}

// Items and payments are looked up by comparing id texts, so a different spelling or a blob in one
// of the three tables would break the link between the rows.
TEST_F(StoreTest, OrderIdIsTheSameCanonicalTextInAllThreePlaces) {
  auto store = open();
  addShopProduct(kPrice);
  orders::PreOrder order = placeOrder(*store, 1, "tr_1");
  std::string id = text("SELECT id FROM pre_orders");
  EXPECT_TRUE(isCanonicalVersionFour(id)) << id;
  EXPECT_EQ(id, orderText(order));
  EXPECT_EQ(text("SELECT pre_order_id FROM items"), id);
  EXPECT_EQ(text("SELECT pre_order_id FROM mollie_payments"), id);
  // typeof looks at the stored value, not at the declared column type. The two answers are joined
  // without a separator, so "text" and "text" give "texttext".
  EXPECT_EQ(text("SELECT typeof(id) || typeof(created_at) FROM pre_orders"), "texttext");
  EXPECT_EQ(text("SELECT typeof(pre_order_id) FROM items"), "text");
  // placeOrder sets no order status, and the column must then hold an empty string. A NULL would
  // not equal '' in SQL, and the count would be 0.
  EXPECT_EQ(text("SELECT count(*) FROM pre_orders WHERE status = '' AND deleted_at IS NULL"), "1");
}

TEST_F(StoreTest, EveryInsertDrawsANewVersionFourId) {
  auto store = open();
  orders::PreOrder first;
  orders::PreOrder second;
  // The insert writes the new id into the struct it is given, which is why the two structs can be
  // compared afterwards without reading the rows.
  ASSERT_TRUE(orders::insertPreOrder(*store, first));
  ASSERT_TRUE(orders::insertPreOrder(*store, second));
  EXPECT_NE(first.ID, second.ID);
  // The high half of byte 6 is the version: 0x4A >> 4 gives 4. The next check keeps the top two
  // bits of byte 8: 0xA5 & 0xC0 gives 0x80.
  EXPECT_EQ(first.ID.bytes[6] >> 4, 4);
  EXPECT_EQ(first.ID.bytes[8] & 0xC0, 0x80);
}

TEST_F(StoreTest, InsertSetsBothTimestampsFromOneClockReading) {
  // Declared before the store, which gets a pointer to it; locals are destroyed in reverse order,
  // so the clock outlives its reader.
  orderstest::ManualClock clock(orderstest::sampleInstant());
  auto store = open(&clock);
  orders::Item item;
  item.ProductID = orders::kShopProductId;
  ASSERT_TRUE(orders::insertItem(*store, item));
  EXPECT_EQ(item.ID, 1u);
  EXPECT_EQ(item.CreatedAt.instant(), orderstest::sampleInstant());
  EXPECT_EQ(item.UpdatedAt, item.CreatedAt);
  // Without ifnull the NULL in deleted_at would turn the whole concatenation into NULL and hide
  // both times. The stored form keeps nanoseconds and an offset, unlike the log, which shows whole
  // seconds.
  EXPECT_EQ(text("SELECT created_at || '|' || updated_at || '|' || ifnull(deleted_at, 'NULL') FROM items"),
            "2026-12-20 04:20:23.123456789+00:00|2026-12-20 04:20:23.123456789+00:00|NULL");
}

TEST_F(StoreTest, OrderWithoutItemsReadsNoProducts) {
  auto store = open();
  addShopProduct(kPrice);
  orders::PreOrder order;
  ASSERT_TRUE(orders::insertPreOrder(*store, order));
  clearLog();
  EXPECT_TRUE(orders::loadOrderWithItems(*store, order));
  EXPECT_TRUE(order.Items.empty());
  EXPECT_EQ(itemPrices(order), 0);
  std::string id = "'" + orderText(order) + "'";
  // Two statements and no third: without items there are no product ids to look up, so the product
  // query is left out.
  EXPECT_EQ(statements(),
            (std::vector<std::string>{
                "SELECT * FROM \"pre_orders\" WHERE \"pre_orders\".\"deleted_at\" IS NULL AND "
                "\"pre_orders\".\"id\" = " + id,
                "SELECT * FROM \"items\" WHERE \"items\".\"deleted_at\" IS NULL AND "
                "(\"pre_order_id\" IN (" + id + "))"}));
}

TEST_F(StoreTest, OrderWithThreeItemsReadsTheProductOnce) {
  auto store = open();
  addShopProduct(kPrice);
  orders::PreOrder placed = placeOrder(*store, 3, "tr_1");
  // A fresh struct with only the key set, so whatever else it holds after the load came from the
  // database and not from placeOrder.
  orders::PreOrder order;
  order.ID = placed.ID;
  clearLog();
  ASSERT_TRUE(orders::loadOrderWithItems(*store, order));
  // An ASSERT, because Items[0] is read below and would be out of range on an empty list.
  ASSERT_EQ(order.Items.size(), 3u);
  EXPECT_EQ(order.Name, "Anna de Vries");
  EXPECT_EQ(order.CreatedAt.instant(), placed.CreatedAt.instant());
  EXPECT_EQ(order.Items[0].Product.Name, "CD");
  EXPECT_EQ(itemPrices(order), 3 * kPrice);
  auto log = statements();
  ASSERT_EQ(log.size(), 3u);
  // All three items carry product id 2, yet the list names it once. The single row read is then
  // given to each of the items, which is how the sum above reaches 4500.
  EXPECT_EQ(log[2],
            "SELECT * FROM \"products\" WHERE \"products\".\"deleted_at\" IS NULL AND (\"id\" IN (2))");
}

TEST_F(StoreTest, OrderWithoutIdReadsNothing) {
  auto store = open();
  placeOrder(*store, 1, "tr_1");
  clearLog();
  // An order that was never stored is answered as not found without asking the database. A row
  // does exist here, so a query that lost its id condition would return somebody else's order.
  orders::PreOrder unsaved;
  EXPECT_TRUE(orders::loadOrderWithItems(*store, unsaved).error().isRecordNotFound());
  EXPECT_TRUE(unsaved.Name.empty());
  EXPECT_TRUE(entries().empty());
}

TEST_F(StoreTest, FindOrderMatchesTheIdTextExactly) {
  auto store = open();
  addShopProduct(kPrice);
  orders::PreOrder placed = placeOrder(*store, 2, "tr_1");
  std::string id = orderText(placed);
  auto found = orders::findOrderWithItems(*store, id);
  ASSERT_TRUE(found.ok()) << found.error().message();
  EXPECT_EQ(found.value().ID, placed.ID);
  EXPECT_EQ(itemPrices(found.value()), 2 * kPrice);
  std::string upper = id;
  // The cast to unsigned char is needed because std::toupper has undefined behaviour for negative
  // values, which a plain char can have.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Apart from the empty one, these are spellings that a lenient parser could take for the same
  // id, yet none equals the stored text. An unknown order is a record-not-found error, while its
  // payment list is a success without entries, so a caller has to test the two in different ways.
  for (const std::string& variant : {upper, "{" + id + "}", " " + id, id + " ", std::string()}) {
    auto missing = orders::findOrderWithItems(*store, variant);
    ASSERT_FALSE(missing.ok()) << "'" << variant << "'";
    EXPECT_TRUE(missing.error().isRecordNotFound()) << "'" << variant << "'";
    auto payments = orders::loadPaymentsNewestFirst(*store, variant);
    ASSERT_TRUE(payments.ok()) << "'" << variant << "'";
    EXPECT_TRUE(payments.value().empty()) << "'" << variant << "'";
  }
}

TEST_F(StoreTest, PaymentsComeNewestFirstAcrossAChangeOfZone) {
  // "Newest" must mean the later instant, not the later local clock time. If local times were the
  // sort key, tr_first would come out on top, though it was inserted first.
  orderstest::ZoneGuard zone("Pacific/Kiritimati");  // UTC+14
  auto store = open();
  orders::PreOrder order = placeOrder(*store, 1, "tr_first");
  zone.use("America/Los_Angeles");  // the next insert's local time reads 22 hours earlier
  orders::MolliePayment retry;
  retry.MolliePaymentID = "tr_second";
  retry.PreOrderID = order.ID;
  ASSERT_TRUE(orders::insertPayment(*store, retry));
  auto loaded = orders::loadPaymentsNewestFirst(*store, orderText(order));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  const std::vector<orders::MolliePayment>& payments = loaded.value();
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(payments[0].MolliePaymentID, "tr_second");
  EXPECT_EQ(payments[1].MolliePaymentID, "tr_first");
  EXPECT_EQ(payments[0].PreOrderID, order.ID);
  auto log = statements();
  // Looks at the last statement only, because the log was not cleared and still holds those from
  // opening the store and placing the order.
  EXPECT_EQ(log.back(),
            "SELECT * FROM \"mollie_payments\" WHERE \"mollie_payments\".\"deleted_at\" IS NULL AND "
            "(pre_order_id = '" + orderText(order) + "') ORDER BY created_at desc");
}

TEST_F(StoreTest, FindPaymentBringsItsOrderWithoutItems) {
  auto store = open();
  addShopProduct(kPrice);
  orders::PreOrder order = placeOrder(*store, 2, "tr_1");
  clearLog();
  auto found = orders::findPaymentWithOrder(*store, "tr_1");
  ASSERT_TRUE(found.ok()) << found.error().message();
  const orders::MolliePayment& payment = found.value();
  EXPECT_EQ(payment.Status, "open");
  EXPECT_EQ(payment.PreOrder.ID, order.ID);
  EXPECT_EQ(payment.PreOrder.Email, "anna@example.nl");
  EXPECT_TRUE(payment.PreOrder.Items.empty());
  // One statement for the payment and one for its order. The two items exist, but reading them
  // would take a further query, so the empty list means "not loaded" and not "no items".
  EXPECT_EQ(statements().size(), 2u);
  auto none = orders::findPaymentWithOrder(*store, "tr_unknown");
  ASSERT_FALSE(none.ok());
  EXPECT_TRUE(none.error().isRecordNotFound());
}

// Adds snapshots of the stored rows, so that a test can compare a row before and after a save as
// one string. The columns a save is expected to change, updated_at in both tables and the
// payment's status, are left out.
class SaveTest : public StoreTest {
 protected:
  // deleted_at goes through ifnull because one NULL would make the whole text NULL, and then
  // different rows would look equal. There is no WHERE, so the snapshot needs a database with a
  // single order.
  std::string orderRow() {
    return text("SELECT id||'|'||created_at||'|'||ifnull(deleted_at,'NULL')||'|'||name||'|'||email"
                "||'|'||address||'|'||postcode||'|'||city||'|'||status FROM pre_orders");
  }
  std::string paymentRow() {
    return text("SELECT id||'|'||created_at||'|'||ifnull(deleted_at,'NULL')||'|'||"
                "mollie_payment_id||'|'||amount||'|'||pre_order_id FROM mollie_payments");
  }
};

TEST_F(SaveTest, SaveRewritesOrderAndPaymentWithNewUpdateTimes) {
  orderstest::ManualClock clock(orderstest::sampleInstant());
  auto store = open(&clock);
  placeOrder(*store, 1, "tr_1");
  std::string order = orderRow();
  std::string payment = paymentRow();
  std::string before = text("SELECT updated_at FROM pre_orders");
  // Five minutes pass between placing and saving, so 04:20:23 becomes 04:25:23 only if the save
  // writes a new time.
  clock.advance(std::chrono::minutes(5));
  auto found = orders::findPaymentWithOrder(*store, "tr_1");
  ASSERT_TRUE(found.ok()) << found.error().message();
  orders::MolliePayment& loaded = found.value();
  loaded.Status = "paid";
  clearLog();
  // The last argument is the status the payment had when it was loaded. It ends up in the update
  // as status = 'open', so a row whose status has changed in the meantime is not matched and not
  // overwritten.
  ASSERT_TRUE(orders::savePayment(*store, loaded, "open"));
  // The update sets created_at as well, so an equal snapshot also shows that the loaded time goes
  // back without losing its fraction or offset.
  EXPECT_EQ(orderRow(), order);
  EXPECT_EQ(paymentRow(), payment);
  EXPECT_EQ(text("SELECT status FROM mollie_payments"), "paid");
  EXPECT_EQ(text("SELECT updated_at FROM pre_orders"), "2026-12-20 04:25:23.123456789+00:00");
  EXPECT_EQ(text("SELECT updated_at FROM mollie_payments"), "2026-12-20 04:25:23.123456789+00:00");
  EXPECT_NE(before, text("SELECT updated_at FROM pre_orders"));
  // The order's stock fields are read first; the copies follow the payment after
  // the two rows are written (this order, stored without them, takes them now).
  auto log = statements();
  // Only a lower limit, since the checks below need the indexes 0 to 3 and further statements may
  // follow.
  ASSERT_GE(log.size(), 4u);
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // statement starts with this text.
  EXPECT_EQ(log[0].rfind("SELECT \"number\", \"reserved\" FROM \"pre_orders\"", 0), 0u) << log[0];
  EXPECT_EQ(log[3].rfind("SELECT \"status\" FROM \"mollie_payments\"", 0), 0u) << log[3];
  // From here on the list holds just the two updates: index 0 is the order's, index 1 the
  // payment's.
  log = {log[1], log[2]};
  EXPECT_EQ(log[0].rfind("UPDATE \"pre_orders\" SET \"created_at\" = '", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("WHERE \"pre_orders\".\"deleted_at\" IS NULL AND \"pre_orders\".\"id\" = '" +
                        loaded.PreOrderID.text() + "'"),
            std::string::npos)
      << log[0];
  EXPECT_NE(log[1].find("\"status\" = 'paid', \"pre_order_id\" = '"), std::string::npos) << log[1];
  EXPECT_NE(log[1].find("WHERE \"mollie_payments\".\"deleted_at\" IS NULL AND \"mollie_payments\".\"id\" = 1 "
                        "AND (status = 'open')"),
            std::string::npos)
      << log[1];
}

TEST_F(SaveTest, SaveOfAnOrderMarkedDeletedMeanwhileWritesNothing) {
  auto store = open();
  placeOrder(*store, 1, "tr_1");
  // The order is loaded together with the payment before it is marked deleted, so the struct
  // carries an order that the store can no longer see.
  auto found = orders::findPaymentWithOrder(*store, "tr_1");
  ASSERT_TRUE(found.ok()) << found.error().message();
  orders::MolliePayment& loaded = found.value();
  exec("UPDATE pre_orders SET deleted_at = '2026-01-01 00:00:00+00:00'");
  // Update times and the payment's status are added to the snapshots, because this failed save
  // must leave those unchanged too.
  std::string order = orderRow() + text("SELECT updated_at FROM pre_orders");
  std::string payment = paymentRow() + text("SELECT status || updated_at FROM mollie_payments");
  loaded.Status = "paid";
  clearLog();
  orders::Status saved = orders::savePayment(*store, loaded, "open");
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message().find("UNIQUE"), std::string::npos) << saved.error().message();
  EXPECT_EQ(orderRow() + text("SELECT updated_at FROM pre_orders"), order);
  EXPECT_EQ(paymentRow() + text("SELECT status || updated_at FROM mollie_payments"), payment);
  auto log = statements();
  // The update matches no visible row, the lookup that follows finds none either, and so the save
  // tries an insert with the same id. The hidden row still holds that id, which gives the UNIQUE
  // error, and the payment's own update is never reached.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].rfind("SELECT \"number\", \"reserved\"", 0), 0u);
  EXPECT_EQ(log[1].rfind("UPDATE \"pre_orders\"", 0), 0u);
  EXPECT_EQ(log[2].rfind("SELECT * FROM \"pre_orders\"", 0), 0u);
  EXPECT_EQ(log[3].rfind("INSERT INTO \"pre_orders\" (\"id\",", 0), 0u);
  // A failing statement leaves two entries, one for itself and then one with the message. That is
  // why the insert counts among the four statements while the error comes last.
  EXPECT_EQ(entries().back().error, saved.error().message());
}

TEST_F(StoreTest, RowsMarkedDeletedAreInvisibleToEveryRead) {
  auto store = open();
  addShopProduct(kPrice);
  orders::PreOrder order = placeOrder(*store, 3, "tr_1");
  // One of three items is hidden, so the sum drops from 4500 to 3000.
  exec("UPDATE items SET deleted_at = '2026-01-01 00:00:00+00:00' WHERE id = 1");
  auto reloaded = orders::findOrderWithItems(*store, orderText(order));
  ASSERT_TRUE(reloaded.ok()) << reloaded.error().message();
  EXPECT_EQ(itemPrices(reloaded.value()), 2 * kPrice);

  // The order is still visible at this point, so the empty answers come from the payment's own
  // mark.
  exec("UPDATE mollie_payments SET deleted_at = '2026-01-01 00:00:00+00:00'");
  EXPECT_TRUE(orders::findPaymentWithOrder(*store, "tr_1").error().isRecordNotFound());
  EXPECT_TRUE(orders::loadPaymentsNewestFirst(*store, orderText(order)).value().empty());

  exec("UPDATE pre_orders SET deleted_at = '2026-01-01 00:00:00+00:00'");
  EXPECT_TRUE(orders::findOrderWithItems(*store, orderText(order)).error().isRecordNotFound());
  // Here the key comes from a struct instead of a text, which holds the second way of reading an
  // order to the same rule.
  orders::PreOrder byKey;
  byKey.ID = order.ID;
  EXPECT_TRUE(orders::loadOrderWithItems(*store, byKey).error().isRecordNotFound());

  exec("UPDATE products SET deleted_at = '2026-01-01 00:00:00+00:00'");
  // A product list without entries is a success, but asking for the single product gives a
  // record-not-found error.
  EXPECT_TRUE(orders::loadProductsForSale(*store).value().empty());
  EXPECT_TRUE(orders::loadProductForSale(*store).error().isRecordNotFound());
}

TEST_F(StoreTest, PaymentWhoseOrderIsMarkedDeletedComesWithoutIt) {
  auto store = open();
  placeOrder(*store, 1, "tr_1");
  exec("UPDATE pre_orders SET deleted_at = '2026-01-01 00:00:00+00:00'");
  auto found = orders::findPaymentWithOrder(*store, "tr_1");
  ASSERT_TRUE(found.ok()) << found.error().message();
  orders::MolliePayment& payment = found.value();
  // The payment is found all the same. Its order stays at the default value, and the nil id is how
  // a caller can tell that it was not loaded.
  EXPECT_TRUE(payment.PreOrder.ID.isNil());
  payment.Status = "paid";
  ASSERT_TRUE(orders::savePayment(*store, payment, "open"));
  EXPECT_EQ(text("SELECT status FROM mollie_payments"), "paid");
  // Still the one hidden order: saving a payment with a nil order does not insert a blank order
  // beside it.
  EXPECT_EQ(text("SELECT count(*) FROM pre_orders"), "1");
}

TEST_F(StoreTest, AnOrderIsStoredWholeWithEachStatementLogged) {
  auto store = open();
  addShopProduct(kPrice);
  orders::PreOrder order;
  order.Name = "Anna";
  clearLog();
  ASSERT_TRUE(orders::insertOrderWithItems(*store, order, 3));
  EXPECT_EQ(text("SELECT count(*) FROM items WHERE product_id = 2 AND pre_order_id = '" +
                 orderText(order) + "'"),
            "3");
  auto log = statements();
  // Six statements for three copies: take the stock, read the highest number, insert the order,
  // insert three items. With the stock taken first, an order that is refused can stop before a row
  // is inserted.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].rfind("UPDATE \"products\" SET \"stock\"", 0), 0u) << log[0];
  EXPECT_EQ(log[1].rfind("SELECT max(\"number\")", 0), 0u) << log[1];
  EXPECT_EQ(log[2].rfind("INSERT INTO \"pre_orders\"", 0), 0u) << log[2];
  for (std::size_t i = 3; i < log.size(); ++i) {
    EXPECT_EQ(log[i].rfind("INSERT INTO \"items\"", 0), 0u) << log[i];
  }
}

// The order row and two items are already written when the trigger stops the third, so all of them
// have to be undone together. The trigger counts per order: an order with 0 or 1 items gets
// another one, an order with 2 does not.
TEST_F(StoreTest, AFailingItemInsertLeavesNoPartOfTheOrder) {
  auto store = open();
  // The third item of an order fails, as a full disk would fail it.
  exec("CREATE TRIGGER third_item_fails BEFORE INSERT ON items "
       "WHEN (SELECT count(*) FROM items WHERE pre_order_id = NEW.pre_order_id) >= 2 "
       "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
  addShopProduct(kPrice);
  orders::PreOrder order;
  orders::Result<orders::Reservation> stored = orders::insertOrderWithItems(*store, order, 5);
  ASSERT_FALSE(stored);
  const std::string& message = stored.error().message();
  EXPECT_NE(message.find("disk is full"), std::string::npos) << message;
  EXPECT_EQ(text("SELECT count(*) FROM pre_orders"), "0");
  EXPECT_EQ(text("SELECT count(*) FROM items"), "0");
  EXPECT_EQ(entries().back().error, message);
  orders::PreOrder small;
  // Two items stay below the trigger's limit, so this order must succeed. A transaction left open
  // by the failed order would show up here.
  EXPECT_TRUE(orders::insertOrderWithItems(*store, small, 2)) << "the store goes on after a rollback";
  EXPECT_EQ(text("SELECT count(*) FROM items"), "2");
}

TEST_F(StoreTest, StatementOnAMissingTableReturnsSqliteError) {
  auto store = open();
  // Dropped over a separate connection after the store has opened, so the failure meets an
  // ordinary insert and SQLite's message has to come back in the Status.
  exec("DROP TABLE items");
  orders::Item item;
  orders::Status stored = orders::insertItem(*store, item);
  ASSERT_FALSE(stored);
  const std::string& message = stored.error().message();
  EXPECT_NE(message.find("no such table: items"), std::string::npos) << message;
  EXPECT_EQ(entries().back().error, message);
}

// The only open connection is lent out and no further one can be opened: every
// operation reports the failure, logged once, and runs no statement.
TEST_F(StoreTest, WithoutAConnectionAnOperationFailsAndRunsNothing) {
  auto store = open();
  // Has to live until the end of the test: if its connection went back to the pool, the next
  // operation could take it and run.
  auto held = store->pool().acquire();
  ASSERT_TRUE(held.ok());
  std::filesystem::remove(root.file("data/db/data.db"));
  orders::PreOrder order;
  // The id must not be nil. Reloading an order without one is answered as not found before a
  // connection is needed, and the check for that kind of error below would fail.
  order.ID = base::Uuid::parse("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b").value();
  orders::MolliePayment payment;
  // statusOf reduces results of different types to a Status, so one table can hold all operations.
  // The lambdas capture by reference and run while store, order and payment are still in scope.
  const std::pair<const char*, std::function<orders::Status()>> operations[] = {
      {"load products", [&] { return base::statusOf(orders::loadProductsForSale(*store)); }},
      {"store an order", [&] { return base::statusOf(orders::insertOrderWithItems(*store, order, 2)); }},
      {"reload an order", [&] { return orders::loadOrderWithItems(*store, order); }},
      {"save a payment", [&] { return orders::savePayment(*store, payment, "open"); }},
      {"load unsent mails", [&] { return base::statusOf(orders::loadUnsentConfirmations(*store)); }},
      {"claim a token", [&] { return base::statusOf(orders::claimOrderToken(*store, "token")); }},
  };
  for (const auto& [name, operation] : operations) {
    // Cleared for each operation, so that the single entry counted below belongs to this one.
    clearLog();
    orders::Status outcome = operation();
    ASSERT_FALSE(outcome) << name;
    // A missing connection must not pass for a missing row, which would read as proof that the
    // order does not exist.
    EXPECT_FALSE(outcome.error().isRecordNotFound()) << name;
    const std::vector<orderstest::Entry> log = entries();
    ASSERT_EQ(log.size(), 1u) << name;
    EXPECT_EQ(log[0].error, outcome.error().message()) << name;
  }
}

}  // namespace
