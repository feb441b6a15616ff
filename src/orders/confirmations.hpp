#pragma once
// The store's record of confirmation mails owed: one row per change of a payment
// to "paid", written in the transaction that stores the change. An attempt to
// send is claimed on the row first, so that concurrent senders never send the
// same confirmation at once; once marked sent a row is never sent again.
// Every function runs on a connection of its own and logs its statements as the
// shop's statements are logged. Safe for concurrent use.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orders/internal/error.hpp"
#include "orders/records.hpp"
#include "orders/statements.hpp"
#include "orders/store.hpp"

namespace orders {

// Every confirmation not yet sent, given-up ones included, in the order recorded.
Result<std::vector<ConfirmationMail>> loadUnsentConfirmations(Store& store,
                                                              Where where = Where::current());

// The confirmations of payment row `paymentId` not yet sent, in the order recorded.
Result<std::vector<ConfirmationMail>> loadUnsentConfirmationsOf(Store& store,
                                                                std::uint64_t paymentId,
                                                                Where where = Where::current());

// Claims the next attempt: Attempts goes up by one and DueAt becomes `leaseEnd`,
// while the row is unsent and its Attempts still as loaded. "record not found"
// when another sender claimed it first (or it was sent or marked deleted).
Status claimAttempt(Store& store, ConfirmationMail& mail, const DateTime& leaseEnd,
                   Where where = Where::current());

// Marks a claimed confirmation sent now. "record not found" when it was already
// marked sent or marked deleted.
Status markSent(Store& store, ConfirmationMail& mail, Where where = Where::current());

// Keeps the failure of the claimed attempt and when to try next (absent: never
// again), while no other sender claimed a later attempt meanwhile.
Status markFailed(Store& store, ConfirmationMail& mail, std::string error,
                 std::optional<DateTime> nextAttempt, Where where = Where::current());

// The payment row with key `paymentId`, with its PreOrder (without items);
// "record not found" when none.
Result<MolliePayment> findPaymentWithOrderByKey(Store& store, std::uint64_t paymentId,
                                                Where where = Where::current());

}  // namespace orders
