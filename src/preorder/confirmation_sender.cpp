/*
 * Takes one stored mail row through an attempt: claim it, render and submit the mail its kind asks
 * for, then record success, the next attempt or the end of attempts. Callers that already hold the
 * claim enter at attemptClaimed(); the others go through attemptIfDue(), which claims first. The
 * sender changes no state of its own, so concurrent callers are kept apart only by the claim in
 * the store.
 */
#include "preorder/confirmation_sender.hpp"

#include <algorithm>
#include <optional>

#include "base/log_value.hpp"
#include "base/output.hpp"
#include "orders/confirmations.hpp"
#include "orders/shipments.hpp"
#include "orders/statements.hpp"
#include "preorder/confirmation_mail.hpp"

namespace preorder {
namespace {

// Doubling beyond this many steps would pass the longest delay anyway.
constexpr std::int64_t kMaxDoublings = 16;

orders::DateTime later(const orders::DateTime& from, std::chrono::seconds delay) {
  return orders::DateTime::local(from.instant() + delay);
}

}  // namespace

// One failure gives 1 minute, four give 8, and seven give 64, cut to 60. The clamp treats a count
// below 1 as the first failure and keeps the shift small enough not to overflow.
std::chrono::seconds retryDelay(std::int64_t failedAttempts) {
  std::int64_t doublings = std::clamp<std::int64_t>(failedAttempts - 1, 0, kMaxDoublings);
  return std::min(kFirstRetryDelay * (std::int64_t{1} << doublings), kLongestRetryDelay);
}

// The row's ID is included so that two mails for the same order get different values.
std::string confirmationMessageIdPart(const orders::ConfirmationMail& mail, const orders::PreOrder& order) {
  return "order-" + order.ID.text() + "." + std::to_string(mail.ID);
}

orders::DateTime ConfirmationSender::leaseEnd() const { return later(store_.now(), kAttemptLease); }

mail::SendResult ConfirmationSender::attemptClaimed(orders::ConfirmationMail& mail,
                                                    const orders::MolliePayment& payment) const {
  const std::string orderId = payment.PreOrder.ID.text();
  // This error stands when the order ID is nil, as with the empty payment the retry loop passes
  // after a failed read. It is then recorded and retried like any other failure.
  mail::SendResult sent = base::fail(std::string("the order of the payment is not in the store"));
  if (!payment.PreOrder.ID.isNil()) sent = send(mail, payment);
  if (sent) {
    if (orders::Status stored = orders::markSent(store_, mail); !stored) {
      // The mail is out; the row still says unsent, so it may go out once more.
      base::logf("Error mark confirmation mail sent; {}; {}", stored.error().message(), orderId);
    }
    // Still a success for the caller even if marking the row failed, because the mail has gone
    // out.
    return sent;
  }
  const std::string& error = sent.error();
  orders::DateTime now = store_.now();
  orders::DateTime next = later(now, retryDelay(mail.Attempts));
  // Measures up to the next attempt, not to now: a failure 71.5 hours after creation with a
  // one-hour delay would land at 72.5, so it gives up. Exactly 72 hours is still allowed.
  bool givingUp = next.instant() - mail.CreatedAt.instant() > kRetryWindow;
  base::logf("Error send confirmation mail; {}; {}", base::loggable(error), orderId);
  if (givingUp) {
    base::logf("Error send confirmation mail; no further attempts after {}; {}", mail.Attempts,
               orderId);
  }
  std::optional<orders::DateTime> nextAttempt;
  // Stays empty when giving up, so no further attempt is scheduled.
  if (!givingUp) nextAttempt = next;
  if (orders::Status stored = orders::markFailed(store_, mail, error, nextAttempt); !stored) {
    base::logf("Error keep confirmation mail failure; {}; {}", stored.error().message(), orderId);
  }
  return sent;
}

mail::SendResult ConfirmationSender::send(const orders::ConfirmationMail& mail,
                                          const orders::MolliePayment& payment) const {
  const orders::PreOrder& order = payment.PreOrder;
  const std::string messageIdPart = confirmationMessageIdPart(mail, order);
  // Any kind other than shipped is sent as the payment confirmation.
  if (mail.Kind != orders::kShippedKind) {
    // The receipt counts the copies: the order again, with its items.
    orders::Result<orders::PreOrder> withItems = orders::findOrderWithItems(store_, order.ID.text());
    if (!withItems) return base::fail("the order could not be read: " + withItems.error().message());
    return sendMail(withItems.value(), payment, messageIdPart, options_, rootDir_, clock_);
  }
  orders::Result<std::optional<orders::Shipment>> shipment = orders::findShipment(store_, order.ID);
  if (!shipment) return base::fail(shipment.error().message());
  // A missing shipment is a failure like an unreadable one, so the mail is retried later.
  if (!shipment.value()) return base::fail(std::string("the order's shipment is not in the store"));
  return sendShippedMail(order, *shipment.value(), messageIdPart, options_, rootDir_, clock_);
}

bool ConfirmationSender::claimIfDue(orders::ConfirmationMail& mail) const {
  // Tests the caller's copy of the row first, which spares a store write for a mail that is not
  // due; a due time equal to now counts as due.
  if (!mail.DueAt || mail.SentAt || mail.DueAt->instant() > store_.now().instant()) return false;
  // Claimed by another sender, or the claim could not be stored (the store logs why).
  return static_cast<bool>(orders::claimAttempt(store_, mail, leaseEnd()));
}

std::optional<mail::SendResult> ConfirmationSender::attemptIfDue(
    orders::ConfirmationMail& mail, const orders::MolliePayment& payment) const {
  if (!claimIfDue(mail)) return std::nullopt;
  return attemptClaimed(mail, payment);
}

}  // namespace preorder
