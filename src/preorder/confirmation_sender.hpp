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
#include "db/records.hpp"
#include "db/store.hpp"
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
std::string confirmationMessageIdPart(const db::ConfirmationMail& mail, const db::PreOrder& order);

// What an attempt needs to send. All references must outlive the sender; it is
// only read, so it may be used from many threads at once.
class ConfirmationSender {
 public:
  ConfirmationSender(db::Store& store, const ConfirmationMailOptions& options,
                     const std::string& rootDir, const base::Clock& clock)
      : store_(store), options_(options), rootDir_(rootDir), clock_(clock) {}

  // When an attempt claimed now stops keeping others away.
  db::DateTime leaseEnd() const;

  // Sends the confirmation `mail` (its attempt already claimed) for the order of
  // `payment` and records the outcome: sent, or the error and the next attempt
  // (none once past the retry window). A failure is logged with the order id and
  // the cause, and returned.
  mail::SendResult attemptClaimed(db::ConfirmationMail& mail, const db::MolliePayment& payment) const;

  // Claims the attempt when `mail` is due now; false, with nothing done, when it
  // is not due or another sender claimed it first.
  bool claimIfDue(db::ConfirmationMail& mail) const;

  // Claims the attempt when `mail` is due now and attempts it. Nothing, with
  // nothing done, when it is not due or another sender claimed it first; else the
  // attempt's outcome.
  std::optional<mail::SendResult> attemptIfDue(db::ConfirmationMail& mail,
                                               const db::MolliePayment& payment) const;

 private:
  // The mail `mail` owes the buyer of `order`: the confirmation, or the word
  // that it was shipped.
  mail::SendResult send(const db::ConfirmationMail& mail, const db::PreOrder& order) const;

  db::Store& store_;
  const ConfirmationMailOptions& options_;
  const std::string& rootDir_;
  const base::Clock& clock_;
};

}  // namespace preorder
