/*
 * Reads the confirmation mails still owed and records claims and outcomes by conditional updates.
 * claimAttempt raises the attempt number in the row and in the caller's record; markSent or
 * markFailed then takes that same record. Each update states in its condition what the row must
 * still look like, and when no row matches, the caller gets "record not found".
 */
#include "orders/confirmations.hpp"

#include "orders/operations.hpp"
#include "orders/related.hpp"
#include "orders/session.hpp"
#include "orders/tables.hpp"

namespace orders {
namespace {

const Condition kUnsent{"sent_at IS NULL", {}, "id"};
const Condition kStillUnsent{"sent_at IS NULL", {}, {}};

// One conditional update in a transaction of its own; "record not found" when
// the row no longer matches.
Status updateWhile(Store& store, ConfirmationMail& mail, const Condition& condition, Where where) {
  return withSession(store, where, [&](Session& session) {
    return session.writeTransaction([&]() -> Status {
      Result<std::int64_t> rows = updateRowWhile(session, confirmationMailsTable(), mail, condition);
      if (!rows) return base::fail(rows.error());
      // A condition that matches nothing is no database error, so the row count is what tells a
      // lost race.
      if (rows.value() == 0) return notFound();
      return {};
    });
  });
}

Condition unsentAtAttempt(std::int64_t attempts) {
  return {"sent_at IS NULL AND attempts = ?", {attempts}, {}};
}

}  // namespace

Result<std::vector<ConfirmationMail>> mailsUnder(Session& session, const Condition& condition) {
  std::vector<ConfirmationMail> mails;
  Status loaded = loadList(session, confirmationMailsTable(), mails, condition);
  if (!loaded) return base::fail(loaded.error());
  return mails;
}

Result<std::vector<ConfirmationMail>> loadUnsentConfirmations(Store& store, Where where) {
  return withSession(store, where, [](Session& session) { return mailsUnder(session, kUnsent); });
}

Result<std::vector<ConfirmationMail>> loadUnsentConfirmationsOf(Store& store,
                                                                std::uint64_t paymentId,
                                                                Where where) {
  return withSession(store, where, [&](Session& session) {
    return mailsUnder(session, {"payment_id = ? AND sent_at IS NULL", {toValue(paymentId)}, "id"});
  });
}

Status claimAttempt(Store& store, ConfirmationMail& mail, const DateTime& leaseEnd, Where where) {
  // Works on a copy so that a lost claim leaves the caller's record as loaded.
  ConfirmationMail claimed = mail;
  claimed.Attempts = mail.Attempts + 1;
  claimed.DueAt = leaseEnd;
  // The condition carries the old number: with Attempts 2 loaded, the row goes to 3 only while it
  // still holds 2, so a second sender that also loaded 2 matches nothing.
  Status claim = updateWhile(store, claimed, unsentAtAttempt(mail.Attempts), where);
  if (claim) mail = std::move(claimed);
  return claim;
}

Status markSent(Store& store, ConfirmationMail& mail, Where where) {
  mail.SentAt = store.now();
  mail.LastError.clear();
  // Whoever holds the attempt now, the server took this mail: it must count as sent.
  return updateWhile(store, mail, kStillUnsent, where);
}

Status markFailed(Store& store, ConfirmationMail& mail, std::string error,
                  std::optional<DateTime> nextAttempt, Where where) {
  mail.LastError = std::move(error);
  mail.DueAt = std::move(nextAttempt);
  // mail.Attempts is the number claimAttempt left in the record, so a later claim by another
  // sender makes this match no row. The record keeps the new error and due time even then.
  return updateWhile(store, mail, unsentAtAttempt(mail.Attempts), where);
}

Result<MolliePayment> findPaymentWithOrderByKey(Store& store, std::uint64_t paymentId,
                                                Where where) {
  if (paymentId == 0) return notFound();
  return withSession(store, where, [&](Session& session) -> Result<MolliePayment> {
    MolliePayment payment;
    payment.ID = paymentId;
    Status loaded = loadInto(session, molliePaymentsTable(), payment, Condition{});
    // The order is read only once the payment row is there; a failure of either leaves through the
    // check below.
    if (loaded) loaded = loadPreOrderOf(session, {&payment});
    if (!loaded) return base::fail(loaded.error());
    return payment;
  });
}

}  // namespace orders
