// Claiming a payment's change of status and the attempts at its confirmation mail.
#include "orders/confirmations.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

#include "orders/clock_fixture.hpp"
#include "orders/statements.hpp"
#include "orders/store_fixture.hpp"

namespace {

using orderstest::StoreTest;

// Describes a mail whose first attempt is already counted and which is due at the store's current
// time. PaymentID stays unset because savePayment fills it in.
orders::ConfirmationMail owedNow(orders::Store& store) {
  orders::ConfirmationMail owed;
  owed.Attempts = 1;
  owed.DueAt = store.now();
  return owed;
}

TEST_F(StoreTest, OnlyTheCallerThatLoadedTheStoredStatusChangesIt) {
  auto store = open();
  placeOrder(*store, 1, "tr_1");
  auto first = orders::findPaymentWithOrder(*store, "tr_1").value();
  // Both copies hold the status "open" as loaded, which stands for two callers that read the
  // payment before either saved it.
  auto second = first;
  first.Status = "paid";
  orders::ConfirmationMail owed = owedNow(*store);
  ASSERT_TRUE(orders::savePayment(*store, first, "open", &owed));
  EXPECT_EQ(owed.PaymentID, first.ID);
  // ifnull is needed because joining a NULL with || would turn the whole result into NULL.
  EXPECT_EQ(text("SELECT payment_id || '|' || attempts || '|' || ifnull(sent_at, 'NULL') "
                 "FROM confirmation_mails"),
            "1|1|NULL");

  // The second caller loaded "open" too: it changes nothing and records nothing.
  std::string orderBefore = text("SELECT updated_at FROM pre_orders");
  second.Status = "paid";
  orders::ConfirmationMail owedAgain = owedNow(*store);
  // Clearing here leaves just the losing save in the log, so the indexes below count from its
  // first statement.
  clearLog();
  EXPECT_TRUE(orders::savePayment(*store, second, "open", &owedAgain).error().isRecordNotFound());
  EXPECT_EQ(text("SELECT count(*) FROM confirmation_mails"), "1");
  EXPECT_EQ(text("SELECT updated_at FROM pre_orders"), orderBefore) << "rolled back";
  auto log = statements();
  ASSERT_EQ(log.size(), 3u) << "the order's stock fields, the order, the payment";
  // The expected status is part of the UPDATE's condition, so comparing and changing happen in one
  // statement. The stored status is "paid" by now, no row matches, and the earlier change to the
  // order is undone with it.
  EXPECT_NE(log[2].find("AND (status = 'open')"), std::string::npos) << log[2];
  // Losing shows up as zero changed rows and not as an SQL error, which is why savePayment reports
  // record-not-found.
  EXPECT_EQ(entries().back().rows, 0);
  for (const auto& entry : entries()) EXPECT_TRUE(entry.error.empty()) << entry.raw;
}

TEST_F(StoreTest, ConcurrentSavesOfOneChangeHaveExactlyOneWinner) {
  auto store = open();
  placeOrder(*store, 1, "tr_1");
  constexpr int kCallers = 16;
  // Sized before the threads start, so each one writes its own element and no lock is needed.
  std::vector<orders::Status> outcomes(kCallers);
  std::barrier allLoaded(kCallers);
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      auto payment = orders::findPaymentWithOrder(*store, "tr_1").value();
      // Holds every thread until all sixteen have loaded "open". Without it an early save could
      // finish before a late load, and that caller would start from "paid" instead of competing.
      allLoaded.arrive_and_wait();
      payment.Status = "paid";
      orders::ConfirmationMail owed = owedNow(*store);
      outcomes[static_cast<std::size_t>(i)] = orders::savePayment(*store, payment, "open", &owed);
    });
  }
  for (auto& caller : callers) caller.join();
  int won = 0;
  for (const orders::Status& outcome : outcomes) {
    if (outcome.ok()) {
      ++won;
    } else {
      EXPECT_TRUE(outcome.error().isRecordNotFound()) << outcome.error().message();
    }
  }
  EXPECT_EQ(won, 1);
  EXPECT_EQ(text("SELECT count(*) FROM confirmation_mails"), "1");
}

TEST_F(StoreTest, AnAttemptIsClaimedOnceAndASentMailIsNeverClaimedAgain) {
  orderstest::ManualClock clock(orderstest::sampleInstant());
  auto store = open(&clock);
  placeOrder(*store, 1, "tr_1");
  auto payment = orders::findPaymentWithOrder(*store, "tr_1").value();
  payment.Status = "paid";
  orders::ConfirmationMail owed = owedNow(*store);
  ASSERT_TRUE(orders::savePayment(*store, payment, "open", &owed));

  auto later = orders::DateTime::local(clock.now() + std::chrono::minutes(1));
  ASSERT_TRUE(orders::markFailed(*store, owed, "550 refused", later));
  EXPECT_EQ(text("SELECT attempts || '|' || last_error FROM confirmation_mails"), "1|550 refused");

  // The clock hasn't moved, so the time given to markFailed is still a minute ahead. The mail is
  // listed all the same: unsent is enough, due or not.
  auto unsent = orders::loadUnsentConfirmationsOf(*store, payment.ID).value();
  ASSERT_EQ(unsent.size(), 1u);
  // Two workers holding the same record with Attempts at 1. The first claim raises the stored
  // count to 2, after which the other copy no longer fits the row and can neither claim it nor
  // record a failure on it.
  orders::ConfirmationMail mine = unsent[0];
  orders::ConfirmationMail theirs = unsent[0];
  auto lease = orders::DateTime::local(clock.now() + std::chrono::minutes(3));
  ASSERT_TRUE(orders::claimAttempt(*store, mine, lease));
  EXPECT_EQ(mine.Attempts, 2);
  EXPECT_TRUE(orders::claimAttempt(*store, theirs, lease).error().isRecordNotFound());
  EXPECT_EQ(theirs.Attempts, 1) << "a lost claim leaves the record as loaded";
  EXPECT_TRUE(orders::markFailed(*store, theirs, "stale", later).error().isRecordNotFound());

  ASSERT_TRUE(orders::markSent(*store, mine));
  // Attempts is 2 from the claim, and the gap in the middle is an empty last_error: the earlier
  // "550 refused" is gone once the mail is sent. A NULL there would have made the whole text NULL.
  EXPECT_EQ(text("SELECT attempts || '|' || last_error || '|' || (sent_at IS NOT NULL) "
                 "FROM confirmation_mails"),
            "2||1");
  EXPECT_TRUE(orders::loadUnsentConfirmations(*store).value().empty());
  orders::ConfirmationMail again = mine;
  // Even the record of the worker that sent the mail is refused, so a repeated run can't send or
  // mark it a second time.
  EXPECT_TRUE(orders::claimAttempt(*store, again, lease).error().isRecordNotFound());
  EXPECT_TRUE(orders::markSent(*store, again).error().isRecordNotFound());
}

TEST_F(StoreTest, PaymentIsFoundByItsKeyWithItsOrder) {
  auto store = open();
  orders::PreOrder order = placeOrder(*store, 1, "tr_1");
  // The first payment in a fresh table gets key 1. Key 2 has no row, and 0 must also give
  // record-not-found instead of falling back to some payment.
  auto found = orders::findPaymentWithOrderByKey(*store, 1);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value().MolliePaymentID, "tr_1");
  EXPECT_EQ(found.value().PreOrder.ID, order.ID);
  EXPECT_TRUE(orders::findPaymentWithOrderByKey(*store, 2).error().isRecordNotFound());
  EXPECT_TRUE(orders::findPaymentWithOrderByKey(*store, 0).error().isRecordNotFound());
}

}  // namespace
