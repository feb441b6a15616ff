#pragma once
// Sending the mails the store records as owed to buyers (the confirmation of a
// paid order, the word that it was shipped), by the webhook and by the retry
// loop alike: an attempt is claimed on its row first, then the mail is
// sent and the outcome recorded. A failed attempt is tried again after a delay
// that doubles from one minute up to one hour, for three days after the payment;
// then the confirmation is given up and waits for the operator (mirel-orders
// --unsent lists it).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/time_format.hpp"
#include "orders/records.hpp"
#include "orders/store.hpp"
#include "mail/smtp_client.hpp"
#include "mail/smtp_settings.hpp"
#include "preorder/confirmation_mail.hpp"

namespace preorder {

// The wait after the first failed attempt; it doubles after each further one.
inline constexpr std::chrono::seconds kFirstRetryDelay = std::chrono::minutes(1);
// Longer waits would leave a buyer without word for most of a day.
inline constexpr std::chrono::seconds kLongestRetryDelay = std::chrono::hours(1);
// A mail server that refuses for longer needs the operator, not more attempts.
inline constexpr std::chrono::seconds kRetryWindow = std::chrono::hours(72);
// How long a claimed attempt keeps others away: longer than any SMTP conversation
// can last, so that an attempt ends before another may start.
inline constexpr std::chrono::seconds kAttemptLease =
    std::chrono::duration_cast<std::chrono::seconds>(mail::kConversationTimeout) +
    std::chrono::minutes(1);
static_assert(kAttemptLease > mail::kConversationTimeout + mail::kConnectTimeout);

// The wait after `failedAttempts` failed attempts (at least 1).
std::chrono::seconds retryDelay(std::int64_t failedAttempts);

// The part of the Message-ID of a confirmation: the same for every attempt at it.
std::string confirmationMessageIdPart(const orders::ConfirmationMail& mail, const orders::PreOrder& order);

// What an attempt needs to send. All references must outlive the sender; it is
// only read, so it may be used from many threads at once.
class ConfirmationSender {
 public:
  ConfirmationSender(orders::Store& store, const ConfirmationMailOptions& options,
                     const std::string& rootDir, const base::Clock& clock)
      : store_(store), options_(options), rootDir_(rootDir), clock_(clock) {}

  // When an attempt claimed now stops keeping others away.
  orders::DateTime leaseEnd() const;

  // Sends the confirmation `mail` (its attempt already claimed) for the order of
  // `payment` and records the outcome: sent, or the error and the next attempt
  // (none once past the retry window). A failure is logged with the order id and
  // the cause, and returned.
  mail::SendResult attemptClaimed(orders::ConfirmationMail& mail, const orders::MolliePayment& payment) const;

  // Claims the attempt when `mail` is due now; false, with nothing done, when it
  // is not due or another sender claimed it first.
  bool claimIfDue(orders::ConfirmationMail& mail) const;

  // Claims the attempt when `mail` is due now and attempts it. Nothing, with
  // nothing done, when it is not due or another sender claimed it first; else the
  // attempt's outcome.
  std::optional<mail::SendResult> attemptIfDue(orders::ConfirmationMail& mail,
                                               const orders::MolliePayment& payment) const;

 private:
  // The mail `mail` owes the buyer of the order of `payment` (its PreOrder
  // loaded): the confirmation of that payment, or the word that it was shipped.
  mail::SendResult send(const orders::ConfirmationMail& mail, const orders::MolliePayment& payment) const;

  orders::Store& store_;
  const ConfirmationMailOptions& options_;
  const std::string& rootDir_;
  const base::Clock& clock_;
};

}  // namespace preorder
