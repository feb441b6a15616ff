#include "preorder/confirmation_sender.hpp"

#include <algorithm>
#include <optional>

#include "base/log_value.hpp"
#include "base/output.hpp"
#include "db/confirmations.hpp"
#include "db/shipments.hpp"
#include "preorder/confirmation_mail.hpp"

namespace preorder {
namespace {

// Doubling beyond this many steps would pass the longest delay anyway.
constexpr std::int64_t kMaxDoublings = 16;

db::DateTime later(const db::DateTime& from, std::chrono::seconds delay) {
  return db::DateTime::local(from.instant() + delay);
}

}  // namespace

std::chrono::seconds retryDelay(std::int64_t failedAttempts) {
  std::int64_t doublings = std::clamp<std::int64_t>(failedAttempts - 1, 0, kMaxDoublings);
  return std::min(kFirstRetryDelay * (std::int64_t{1} << doublings), kLongestRetryDelay);
}

std::string confirmationMessageIdPart(const db::ConfirmationMail& mail, const db::PreOrder& order) {
  return "order-" + order.ID.text() + "." + std::to_string(mail.ID);
}

db::DateTime ConfirmationSender::leaseEnd() const { return later(store_.now(), kAttemptLease); }

mail::SendResult ConfirmationSender::attemptClaimed(db::ConfirmationMail& mail,
                                                    const db::MolliePayment& payment) const {
  const std::string orderId = payment.PreOrder.ID.text();
  mail::SendResult sent = base::fail(std::string("the order of the payment is not in the store"));
  if (!payment.PreOrder.ID.isNil()) sent = send(mail, payment.PreOrder);
  if (sent) {
    if (db::Status stored = db::markSent(store_, mail); !stored) {
      // The mail is out; the row still says unsent, so it may go out once more.
      base::logf("Error mark confirmation mail sent; {}; {}", stored.error().message(), orderId);
    }
    return sent;
  }
  const std::string& error = sent.error();
  db::DateTime now = store_.now();
  db::DateTime next = later(now, retryDelay(mail.Attempts));
  bool givingUp = next.instant() - mail.CreatedAt.instant() > kRetryWindow;
  base::logf("Error send confirmation mail; {}; {}", base::loggable(error), orderId);
  if (givingUp) {
    base::logf("Error send confirmation mail; no further attempts after {}; {}", mail.Attempts,
               orderId);
  }
  std::optional<db::DateTime> nextAttempt;
  if (!givingUp) nextAttempt = next;
  if (db::Status stored = db::markFailed(store_, mail, error, nextAttempt); !stored) {
    base::logf("Error keep confirmation mail failure; {}; {}", stored.error().message(), orderId);
  }
  return sent;
}

mail::SendResult ConfirmationSender::send(const db::ConfirmationMail& mail, const db::PreOrder& order) const {
  const std::string messageIdPart = confirmationMessageIdPart(mail, order);
  if (mail.Kind != db::kShippedKind) return sendMail(order, messageIdPart, options_, rootDir_, clock_);
  db::Result<std::optional<db::Shipment>> shipment = db::findShipment(store_, order.ID);
  if (!shipment) return base::fail(shipment.error().message());
  if (!shipment.value()) return base::fail(std::string("the order's shipment is not in the store"));
  return sendShippedMail(order, *shipment.value(), messageIdPart, options_, rootDir_, clock_);
}

bool ConfirmationSender::claimIfDue(db::ConfirmationMail& mail) const {
  if (!mail.DueAt || mail.SentAt || mail.DueAt->instant() > store_.now().instant()) return false;
  // Claimed by another sender, or the claim could not be stored (the store logs why).
  return static_cast<bool>(db::claimAttempt(store_, mail, leaseEnd()));
}

std::optional<mail::SendResult> ConfirmationSender::attemptIfDue(
    db::ConfirmationMail& mail, const db::MolliePayment& payment) const {
  if (!claimIfDue(mail)) return std::nullopt;
  return attemptClaimed(mail, payment);
}

}  // namespace preorder
