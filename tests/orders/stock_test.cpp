/*
 * Checks how stock moves with orders and payments: storing an order takes copies, a payment that
 * ends unpaid gives them back, and a later payment or a retry takes them again. The product's
 * stock and the order's reserved count are followed together, since copies that leave one must
 * turn up in the other. The helpers store an order with its payment and then load and save that
 * payment with a reported status. The last test lets many threads compete for the same copies.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "orders/order_number.hpp"
#include "orders/statements.hpp"
#include "orders/store_fixture.hpp"

namespace {

using orderstest::StoreTest;

constexpr std::int64_t kPrice = 1500;

class StockTest : public StoreTest {
 protected:
  // The stock is passed as SQL text, so that "NULL" can stand for unlimited beside numbers such as
  // "5". The update needs the product row, so it comes after addShopProduct.
  std::shared_ptr<orders::Store> openWithStock(const char* stock) {
    auto store = open();
    addShopProduct(kPrice);
    exec(std::string("UPDATE products SET stock = ") + stock + " WHERE id = 2");
    return store;
  }

  // An order of `copies` and its first payment, as the shop stores them.
  orders::PreOrder order(orders::Store& store, std::int64_t copies, const std::string& mollieId) {
    orders::PreOrder placed;
    placed.Name = "Anna";
    orders::Result<orders::Reservation> taken = orders::insertOrderWithItems(store, placed, copies);
    // Both parts are checked because a refusal for lack of stock is a successful result without a
    // grant, not an error.
    EXPECT_TRUE(taken && taken.value().granted);
    orders::MolliePayment payment;
    payment.MolliePaymentID = mollieId;
    payment.Status = "open";
    // For three copies this is 3 * 1500 + 250 = 4750, the amount the retry below uses as well.
    payment.Amount = copies * kPrice + 250;
    payment.PreOrderID = placed.ID;
    EXPECT_TRUE(orders::insertPayment(store, payment));
    return placed;
  }

  // What the webhook does with a status the provider reports.
  void report(orders::Store& store, const std::string& mollieId, const std::string& status) {
    orders::Result<orders::MolliePayment> found = orders::findPaymentWithOrder(store, mollieId);
    // ASSERT_TRUE returns from this helper only; the calling test goes on after a failure.
    ASSERT_TRUE(found) << found.error().message();
    // Copied before the status is overwritten, because savePayment needs the loaded status to
    // match the stored row.
    std::string loaded = found.value().Status;
    found.value().Status = status;
    ASSERT_TRUE(orders::savePayment(store, found.value(), loaded));
  }

  // Selects by id alone, so it also reads a product that is marked deleted.
  std::string stock() { return text("SELECT stock FROM products WHERE id = 2"); }
};

TEST_F(StockTest, AnOrderTakesItsCopiesAndGetsTheNextNumber) {
  auto store = openWithStock("5");
  orders::PreOrder first = order(*store, 3, "tr_1");
  EXPECT_EQ(stock(), "2");
  EXPECT_EQ(text("SELECT reserved FROM pre_orders WHERE id = '" + first.ID.text() + "'"), "3");

  orders::PreOrder refused;
  // Two copies are left and three are asked for. The order is refused as a whole rather than
  // filled in part, and left tells how many can still be had.
  orders::Result<orders::Reservation> tooMany = orders::insertOrderWithItems(*store, refused, 3);
  ASSERT_TRUE(tooMany);
  EXPECT_FALSE(tooMany.value().granted);
  EXPECT_EQ(tooMany.value().left, 2);
  EXPECT_EQ(text("SELECT count(*) FROM pre_orders"), "1") << "a refused order stores nothing";
  EXPECT_EQ(text("SELECT count(*) FROM items"), "3");

  orders::PreOrder second = order(*store, 2, "tr_2");
  EXPECT_EQ(stock(), "0");
  EXPECT_EQ(first.Number, 1);
  // The refused order in between used up no number, so this one gets 2 and not 3.
  EXPECT_EQ(second.Number, 2);
  const std::string number = orders::orderNumberText(second);
  EXPECT_EQ(number.substr(0, 3), "SM-");
  // The tail starts after "SM-" and four more characters, which are not checked. The number is
  // padded to four digits.
  EXPECT_EQ(number.substr(7), "-0002") << number;
  EXPECT_EQ(text("SELECT number FROM pre_orders WHERE id = '" + second.ID.text() + "'"), "2");
}

TEST_F(StockTest, UnlimitedOrMissingProduct) {
  // An empty stockAfter means that no product row is left to read. A product that is deleted or
  // missing gives a refusal, not an error.
  const struct {
    const char* setup;
    bool granted;
    const char* stockAfter;
  } cases[] = {
      {"UPDATE products SET stock = NULL", true, "NULL"},
      {"UPDATE products SET deleted_at = '2026-01-01 00:00:00+00:00'", false, "NULL"},
      {"DELETE FROM products", false, ""},
  };
  for (const auto& c : cases) {
    auto store = openWithStock("NULL");
    exec(c.setup);
    orders::PreOrder placed;
    orders::Result<orders::Reservation> taken = orders::insertOrderWithItems(*store, placed, 4);
    ASSERT_TRUE(taken) << c.setup;
    EXPECT_EQ(taken.value().granted, c.granted) << c.setup;
    // left is 0 for the unlimited product too, so it says something about the stock only when the
    // order was refused.
    EXPECT_EQ(taken.value().left, 0) << c.setup;
    EXPECT_EQ(text("SELECT count(*) FROM pre_orders"), c.granted ? "1" : "0") << c.setup;
    if (*c.stockAfter != '\0') {
      EXPECT_EQ(stock(), c.stockAfter) << c.setup;
    }
    // The next round adds product 2 to the same database again and counts all orders, so the rows
    // of this round have to go.
    exec("DELETE FROM items; DELETE FROM pre_orders; DELETE FROM products");
  }
}

// Each status the provider may report for the order's newest payment.
TEST_F(StockTest, CopiesFollowTheNewestPaymentsStatus) {
  const struct {
    const char* status;
    const char* stock;
    const char* reserved;
  } cases[] = {
      {"open", "7", "3"},     {"pending", "7", "3"},   {"authorized", "7", "3"},
      {"paid", "7", "3"},     {"expired", "10", "0"},  {"canceled", "10", "0"},
      {"failed", "10", "0"},
  };
  auto store = openWithStock("10");
  for (const auto& c : cases) {
    // Each round starts with 10 in stock and takes 3, so 7 means the copies are held and 10 means
    // they were given back.
    order(*store, 3, "tr_1");
    report(*store, "tr_1", c.status);
    EXPECT_EQ(stock(), c.stock) << c.status;
    EXPECT_EQ(text("SELECT reserved FROM pre_orders"), c.reserved) << c.status;
    // Stored again with the same status: released copies are not given back twice.
    report(*store, "tr_1", c.status);
    EXPECT_EQ(stock(), c.stock) << c.status;
    // tr_1 is used again in the next round, and reserved is read without naming an order, so
    // neither may be left over.
    exec("DELETE FROM mollie_payments; DELETE FROM items; DELETE FROM pre_orders; "
         "DELETE FROM confirmation_mails; UPDATE products SET stock = 10");
  }
}

TEST_F(StockTest, AnOlderAttemptEndingKeepsTheCopiesOfTheNewerOne) {
  auto store = openWithStock("10");
  orders::PreOrder placed = order(*store, 3, "tr_1");
  orders::MolliePayment retry;
  retry.MolliePaymentID = "tr_2";
  retry.Status = "open";
  retry.Amount = 4750;
  retry.PreOrderID = placed.ID;
  ASSERT_TRUE(orders::insertPayment(*store, retry));
  // tr_2 is newer and still open, so the end of tr_1 releases nothing. Once tr_2 ends as well, the
  // 3 copies go back: 7 becomes 10.
  report(*store, "tr_1", "expired");
  EXPECT_EQ(stock(), "7");
  report(*store, "tr_2", "canceled");
  EXPECT_EQ(stock(), "10");
  // The buyer paid the old checkout after all: the copies are theirs again.
  report(*store, "tr_1", "paid");
  // A paid attempt counts even though the newest one was canceled: 10 - 3 = 7.
  EXPECT_EQ(stock(), "7");
  EXPECT_EQ(text("SELECT reserved FROM pre_orders"), "3");
}

TEST_F(StockTest, ARetryTakesReleasedCopiesAgainOrIsRefused) {
  auto store = openWithStock("4");
  orders::PreOrder placed = order(*store, 3, "tr_1");
  ASSERT_TRUE(orders::reserveAgain(*store, placed).value().granted) << "still held: nothing to take";
  EXPECT_EQ(stock(), "1");
  report(*store, "tr_1", "expired");
  EXPECT_EQ(stock(), "4");
  orders::Result<orders::Reservation> again = orders::reserveAgain(*store, placed);
  ASSERT_TRUE(again && again.value().granted);
  EXPECT_EQ(stock(), "1");
  EXPECT_EQ(text("SELECT reserved FROM pre_orders"), "3");

  // Sets up copies that were released and then partly sold to others: the order needs 3 and only 2
  // are left.
  exec("UPDATE pre_orders SET reserved = 0; UPDATE products SET stock = 2");
  orders::Result<orders::Reservation> gone = orders::reserveAgain(*store, placed);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone.value().granted);
  EXPECT_EQ(gone.value().left, 2);
  EXPECT_EQ(stock(), "2");
  EXPECT_EQ(text("SELECT reserved FROM pre_orders"), "0");
}

TEST_F(StockTest, APaymentGivenTwiceByTheProviderIsStoredOnce) {
  auto store = openWithStock("NULL");
  orders::PreOrder placed = order(*store, 1, "tr_1");
  orders::MolliePayment repeat;
  repeat.MolliePaymentID = "tr_1";
  repeat.PreOrderID = placed.ID;
  // The second insert succeeds without adding a row and sets the id of the one already stored, so
  // the caller can go on with the same payment.
  ASSERT_TRUE(orders::insertPayment(*store, repeat));
  EXPECT_EQ(repeat.ID, 1u) << "the stored row";
  EXPECT_EQ(text("SELECT count(*) FROM mollie_payments"), "1");
}

// 200 buyers race for the last 10 copies, each on its own thread, against the
// real database file: exactly 10 are sold, and each order holds one.
TEST_F(StockTest, TwoHundredBuyersForTenCopiesSellExactlyTen) {
  auto store = openWithStock("10");
  constexpr int kBuyers = 200;
  // Atomic, because the threads count at the same time. The checks themselves wait until all
  // threads have ended.
  std::atomic<int> granted{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> buyers;
  for (int i = 0; i < kBuyers; ++i) {
    buyers.emplace_back([&] {
      orders::PreOrder placed;
      orders::Result<orders::Reservation> taken = orders::insertOrderWithItems(*store, placed, 1);
      if (!taken) {
        ++failed;
      } else if (taken.value().granted) {
        ++granted;
      }
    });
  }
  // The lambdas refer to the store and the counters in this function, so each thread must end
  // before the counts are read and the function returns.
  for (std::thread& buyer : buyers) buyer.join();
  // The 190 refusals are not failures. A thread that got an error while others held the database
  // would be counted here.
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(granted.load(), 10);
  EXPECT_EQ(stock(), "0");
  EXPECT_EQ(text("SELECT count(*) FROM pre_orders"), "10");
  EXPECT_EQ(text("SELECT count(*) FROM items"), "10");
  // Two threads that read the same highest number would store it twice, and this count would fall
  // below 10.
  EXPECT_EQ(text("SELECT count(DISTINCT number) FROM pre_orders"), "10");
}

}  // namespace
