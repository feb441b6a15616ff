/*
 * Reads confirmation mails that are still unsent and records how each delivery attempt ends. Every
 * write is a conditional update, so the attempt number works as a lock without holding a
 * transaction open during delivery. A sender first calls claimAttempt, then passes the same mail
 * object to markSent or markFailed.
 */
#include "db/confirmations.hpp"

#include "db/operations.hpp"
#include "db/related.hpp"
#include "db/session.hpp"
#include "db/tables.hpp"

namespace db {
namespace {

const Condition kUnsent{"sent_at IS NULL", {}, "id"};
const Condition kStillUnsent{"sent_at IS NULL", {}, {}};

// One conditional update in a transaction of its own; "record not found" when
// the row no longer matches.
Error updateWhile(Store& store, ConfirmationMail& mail, const Condition& condition, Where where) {
  return withSession(store, where, [&](Session& session) {
    return session.writeTransaction([&]() -> Error {
      auto [rows, error] = updateRowWhile(session, confirmationMailsTable(), mail, condition);
      if (error) return error;
      return rows > 0 ? Error() : Error::recordNotFound();
    });
  });
}

// Matches only while nobody else has claimed the row. If two senders both read attempts = 2, the
// first writes 3; the second still asks for 2, matches no row and gets "record not found".
Condition unsentAtAttempt(std::int64_t attempts) {
  return {"sent_at IS NULL AND attempts = ?", {attempts}, {}};
}

}  // namespace

Result<std::vector<ConfirmationMail>> loadUnsentConfirmations(Store& store, Where where) {
  return withSession(store, where, [](Session& session) {
    Result<std::vector<ConfirmationMail>> out;
    out.error = loadList(session, confirmationMailsTable(), out.value, kUnsent);
    return out;
  });
}

Result<std::vector<ConfirmationMail>> loadUnsentConfirmationsOf(Store& store,
                                                                std::uint64_t paymentId,
                                                                Where where) {
  return withSession(store, where, [&](Session& session) {
    Result<std::vector<ConfirmationMail>> out;
    Condition ofPayment{"payment_id = ? AND sent_at IS NULL", {toValue(paymentId)}, "id"};
    out.error = loadList(session, confirmationMailsTable(), out.value, ofPayment);
    return out;
  });
}

Error claimAttempt(Store& store, ConfirmationMail& mail, const DateTime& leaseEnd, Where where) {
  // Changes go to a copy, so a lost claim leaves the caller's mail as it was loaded.
  ConfirmationMail claimed = mail;
  claimed.Attempts = mail.Attempts + 1;
  claimed.DueAt = leaseEnd;
  Error error = updateWhile(store, claimed, unsentAtAttempt(mail.Attempts), where);
  // From here mail.Attempts holds the claimed number, which markFailed compares with the row.
  if (!error) mail = std::move(claimed);
  return error;
}

Error markSent(Store& store, ConfirmationMail& mail, Where where) {
  mail.SentAt = store.now();
  mail.LastError.clear();
  // Whoever holds the attempt now, the server took this mail: it must count as sent.
  return updateWhile(store, mail, kStillUnsent, where);
}

// Needs the mail as claimAttempt left it. When the lease ran out and another sender has claimed
// the row since, this late failure matches nothing and cannot overwrite the newer attempt's due
// time.
Error markFailed(Store& store, ConfirmationMail& mail, std::string error,
                 std::optional<DateTime> nextAttempt, Where where) {
  mail.LastError = std::move(error);
  mail.DueAt = std::move(nextAttempt);
  return updateWhile(store, mail, unsentAtAttempt(mail.Attempts), where);
}

Result<MolliePayment> findPaymentWithOrderByKey(Store& store, std::uint64_t paymentId,
                                                Where where) {
  // The key travels in out.value.ID beside an empty condition, so an id of 0 is turned away before
  // any query.
  if (paymentId == 0) return {{}, Error::recordNotFound()};
  return withSession(store, where, [&](Session& session) {
    Result<MolliePayment> out;
    out.value.ID = paymentId;
    out.error = loadInto(session, molliePaymentsTable(), out.value, Condition{});
    // The order is loaded only once the payment was found; if this second load fails, the
    // payment's fields stay filled beside the error.
    if (!out.error) out.error = loadPreOrderOf(session, {&out.value});
    return out;
  });
}

}  // namespace db
