#pragma once
// The retry loop: a thread of its own that sends the confirmation mails the store
// records as due, one at a time, off the threads that serve requests. It looks
// at the store at start (what a crash or a stop left unsent), whenever it is
// woken, when the next recorded attempt falls due, and at least once per
// longest wait (confirmations recorded by another process). It also runs the
// attempts a request starts, each on a thread of its own, so that the request
// waits for a slow mail server only up to a bound.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/time_format.hpp"
#include "orders/records.hpp"
#include "orders/store.hpp"
#include "mail/smtp_client.hpp"
#include "preorder/confirmation_mail.hpp"

namespace preorder {

// Every look at the store is a statement in its log: when nothing is due, one look
// an hour is enough to find what another process recorded.
inline constexpr std::chrono::milliseconds kLongestRetryWait = std::chrono::hours(1);
// How long stop() waits for an attempt in flight before leaving it to end with
// the process; its confirmation is then attempted again after the next start.
inline constexpr std::chrono::milliseconds kRetryStopGrace = std::chrono::seconds(5);

// How long the provider's webhook call waits for the confirmation mail it
// claimed: well within the provider's own limit (15 s) for an answer, so that a
// slow mail server never makes the provider see a failing webhook for that alone.
inline constexpr std::chrono::milliseconds kRequestMailWait = std::chrono::seconds(10);

struct RetryOptions {
  std::chrono::milliseconds longestWait = kLongestRetryWait;  // tests shorten it
  std::chrono::milliseconds requestMailWait = kRequestMailWait;
  // Called on the loop's thread after each look at the store has been acted on,
  // with the clock's time when the look began: tests wait on it instead of a pause.
  std::function<void(base::TimePoint)> afterLook;
};

class ConfirmationRetry {
 public:
  // Copies what it needs; `store` and `clock` must outlive the loop's thread
  // (stop() tells whether it still runs). Does not start it.
  ConfirmationRetry(orders::Store& store, ConfirmationMailOptions mail,
                    std::string rootDir, const base::Clock& clock, RetryOptions options = {});
  // stop().
  ~ConfirmationRetry();
  ConfirmationRetry(const ConfirmationRetry&) = delete;
  ConfirmationRetry& operator=(const ConfirmationRetry&) = delete;

  // Looks at the store once (what a crash or a stop left unsent), then starts the
  // thread that acts on it; once only.
  void start();
  // Makes the loop look at the store now. Safe from any thread, also after stop().
  void wake();
  // Attempts the confirmation `mail` of `payment`, its attempt already claimed,
  // on a thread of its own, and waits for the outcome up to the request mail
  // wait. Nothing when the wait passed first: the attempt goes on under the mail
  // client's own time limits and records its outcome; its claim keeps every
  // other attempt at the mail away meanwhile. Safe from any thread; after stop()
  // nothing is attempted and nothing returned.
  std::optional<mail::SendResult> attemptWithinWait(orders::ConfirmationMail mail, orders::MolliePayment payment);
  // Ends the loop: no new attempt starts; attempts in flight (the loop's and
  // those of requests) get up to kRetryStopGrace to finish. True when none runs
  // any more, so that the store may close; false while an attempt that outlived
  // the grace still uses it. Safe to call more than once.
  bool stop();

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
  bool detached_ = false;
};

}  // namespace preorder
