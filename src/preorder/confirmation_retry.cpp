/*
 * Mails are attempted by one long-lived loop thread and by a detached thread for each attempt a
 * request starts. The loop alternates between a look at the store and a timed sleep on a condition
 * variable. All threads share one State through a shared_ptr, so a detached one can outlive the
 * ConfirmationRetry object. The State's mutex guards its flags and request counter and is not held
 * while a mail is sent. Stopping raises a flag, then waits for the loop's done flag and a counter
 * of zero.
 */
#include "preorder/confirmation_retry.hpp"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>
#include <system_error>
#include <tuple>

#include "base/output.hpp"
#include "orders/confirmations.hpp"
#include "preorder/confirmation_sender.hpp"

namespace preorder {

// Store and clock are references and the rest are copies, so a thread left behind still depends on
// its owner's caller keeping those two alive.
struct ConfirmationRetry::State {
  State(orders::Store& s, ConfirmationMailOptions m, std::string root, const base::Clock& k,
        RetryOptions o)
      : store(s), mail(std::move(m)), rootDir(std::move(root)), clock(k), options(o) {}

  orders::Store& store;
  const ConfirmationMailOptions mail;
  const std::string rootDir;
  const base::Clock& clock;
  const RetryOptions options;

  std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  bool woken = false;
  // Lets stop() wait for the loop with a time limit, which a plain join cannot do.
  bool done = false;
  // Attempts started by requests that are still running.
  int requestAttempts = 0;

  bool stopRequested() {
    std::lock_guard lock(mutex);
    return stopping;
  }
};

namespace {

using State = ConfirmationRetry::State;
using std::chrono::milliseconds;

// Rounds up: with 0.4 ms left, rounding down would give 0 and the loop would spin until the mail
// fell due. A time already past gives 0.
milliseconds until(const orders::DateTime& due, const orders::DateTime& now) {
  auto left = std::chrono::ceil<milliseconds>(due.instant() - now.instant());
  return std::max(left, milliseconds(0));
}

using Unsent = orders::Result<std::vector<orders::ConfirmationMail>>;

// Attempts whatever of `unsent` is due, one at a time; returns how long to wait
// before the next look when nothing wakes the loop.
milliseconds attemptDue(State& state, const ConfirmationSender& sender, Unsent unsent) {
  milliseconds wait = state.options.longestWait;
  if (!unsent) return wait;  // logged by the store; tried again after the wait
  for (orders::ConfirmationMail& mail : unsent.value()) {
    // Checked before each mail, so a stop waits for one attempt at most, not the whole list.
    if (state.stopRequested()) break;
    if (!mail.DueAt) continue;  // given up
    orders::DateTime now = state.store.now();
    if (mail.DueAt->instant() <= now.instant()) {
      orders::Result<orders::MolliePayment> payment =
          orders::findPaymentWithOrderByKey(state.store, mail.PaymentID);
      // A payment that cannot be read comes without its order: the attempt fails,
      // is recorded and comes round again. Outcomes are logged and kept by the sender.
      std::ignore = sender.attemptIfDue(mail, std::move(payment).valueOr(orders::MolliePayment{}));
    }
    // The earliest due time wins: with mails due in 20 and 5 minutes and a longest wait of an
    // hour, the loop sleeps 5 minutes.
    if (mail.DueAt && !mail.SentAt) wait = std::min(wait, until(*mail.DueAt, state.store.now()));
  }
  return wait;
}

void runLoop(std::shared_ptr<State> state, Unsent firstLook) {
  ConfirmationSender sender(state->store, state->mail, state->rootDir, state->clock);
  std::unique_lock lock(state->mutex);
  bool first = true;
  while (!state->stopping) {
    // Cleared before the look, not after it: a wake() that arrives during the look sets it again,
    // and the wait below then returns at once.
    state->woken = false;
    // attemptDue() takes this same non-recursive mutex through stopRequested(), so holding it here
    // would deadlock.
    lock.unlock();
    const base::TimePoint lookBegan = state->clock.now();
    Unsent unsent = first ? std::move(firstLook) : orders::loadUnsentConfirmations(state->store);
    first = false;
    milliseconds wait = attemptDue(*state, sender, std::move(unsent));
    if (state->options.afterLook) state->options.afterLook(lookBegan);
    lock.lock();
    state->changed.wait_for(lock, wait, [&] { return state->stopping || state->woken; });
  }
  state->done = true;
  state->changed.notify_all();
}

}  // namespace

ConfirmationRetry::ConfirmationRetry(orders::Store& store, ConfirmationMailOptions mail,
                                     std::string rootDir, const base::Clock& clock,
                                     RetryOptions options)
    : state_(std::make_shared<State>(store, std::move(mail), std::move(rootDir), clock, options)) {}

ConfirmationRetry::~ConfirmationRetry() { stop(); }

void ConfirmationRetry::start() {
  // Assigning to a std::thread that is still joinable would terminate the program.
  if (thread_.joinable()) return;
  thread_ = std::thread(runLoop, state_, orders::loadUnsentConfirmations(state_->store));
}

std::optional<mail::SendResult> ConfirmationRetry::attemptWithinWait(orders::ConfirmationMail mail,
                                                                     orders::MolliePayment payment) {
  {
    std::lock_guard lock(state_->mutex);
    // Tested and counted under one lock, so stop() either sees this attempt in the counter or the
    // attempt sees the stop.
    if (state_->stopping) return std::nullopt;
    ++state_->requestAttempts;
  }
  std::promise<mail::SendResult> outcome;
  std::future<mail::SendResult> sent = outcome.get_future();
  try {
    // The thread holds the state, which keeps copies of what the sender reads.
    std::thread([state = state_, mail = std::move(mail), payment = std::move(payment),
                 outcome = std::move(outcome)]() mutable {
      ConfirmationSender sender(state->store, state->mail, state->rootDir, state->clock);
      outcome.set_value(sender.attemptClaimed(mail, payment));
      std::lock_guard lock(state->mutex);
      // Lowered only after the outcome is recorded, so zero means no request attempt is still
      // using the store.
      --state->requestAttempts;
      state->changed.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    std::lock_guard lock(state_->mutex);
    // The thread never ran, so its count is taken back here; otherwise every stop() would wait out
    // the full grace.
    --state_->requestAttempts;
    // The claim stays: the loop attempts the mail once it runs out.
    return mail::SendResult(base::fail(std::string("cannot start a thread for the mail: ") + e.what()));
  }
  // A future obtained from a promise does not block when destroyed, so returning here leaves the
  // attempt running.
  if (sent.wait_for(state_->options.requestMailWait) != std::future_status::ready) return std::nullopt;
  return sent.get();
}

void ConfirmationRetry::wake() {
  {
    std::lock_guard lock(state_->mutex);
    state_->woken = true;
  }
  state_->changed.notify_all();
}

bool ConfirmationRetry::stop() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->changed.notify_all();
  const auto attemptsEnded = [&] { return state_->requestAttempts == 0; };
  // The loop was never started, was joined, or was detached by an earlier call. Only in the last
  // case does its done flag matter, and it may have been set since.
  if (!thread_.joinable()) {
    return (!detached_ || state_->done) &&
           state_->changed.wait_for(lock, kRetryStopGrace, attemptsEnded);
  }
  bool ended = state_->changed.wait_for(lock, kRetryStopGrace, [&] { return state_->done && attemptsEnded(); });
  lock.unlock();
  if (!ended) {
    base::logLine("The confirmation mail in flight is left to end with the process");
    // Destroying a joinable thread would terminate the program. The loop keeps its own shared_ptr
    // to the state.
    thread_.detach();
    detached_ = true;
    return false;
  }
  thread_.join();
  return true;
}

}  // namespace preorder
