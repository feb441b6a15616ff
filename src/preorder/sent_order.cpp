// A summary sent a second time (the back button, a double click): the buyer is
// led to the order the first submission stored instead of placing another.
#include <chrono>
#include <thread>

#include "db/order_tokens.hpp"
#include "db/shop.hpp"
#include "preorder/internal/failure_page.hpp"
#include "preorder/shop.hpp"

namespace preorder {
namespace {

// How long a second submission waits for the first to store its order (copies
// are stored one by one while the buyer waits), and how often it looks.
constexpr std::chrono::seconds kPlacingWait{10};
constexpr std::chrono::milliseconds kFirstLook{50};
constexpr std::chrono::milliseconds kLongestLook{1000};

// The order the token stored, once the first submission bound it; nullopt when
// it did not within kPlacingWait (or the store cannot say).
std::optional<base::Uuid> waitForOrderOf(db::Store& store, const std::string& token) {
  auto deadline = std::chrono::steady_clock::now() + kPlacingWait;
  std::chrono::milliseconds pause = kFirstLook;
  for (;;) {
    db::Result<std::optional<base::Uuid>> bound = db::orderOfToken(store, token);
    if (!bound) return std::nullopt;
    if (bound.value()) return bound.value();
    if (std::chrono::steady_clock::now() + pause > deadline) return std::nullopt;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestLook);
  }
}

}  // namespace

void Shop::followSentOrder(web::Context& context, db::Store& store,
                           const std::string& token) const {
  std::optional<base::Uuid> orderId = waitForOrderOf(store, token);
  if (!orderId) {
    failurePage(context, 409, Failure::StillPlacing);
    return;
  }
  const std::string id = orderId->text();
  db::Result<std::vector<db::MolliePayment>> payments = db::loadPaymentsNewestFirst(store, id);
  if (!payments) {
    // Whether it is paid cannot be told; the retry form asks again.
    failurePage(context, 500, Failure::Payment, id);
    return;
  }
  if (!payments.value().empty()) {
    // The pending page shows the payment, offers another attempt, or thanks.
    context.redirect(303, "/preorder/pending/" + id);
    return;
  }
  // Its payment was never started: start one, as a retry would.
  db::Result<db::PreOrder> order = db::findOrderWithItems(store, id);
  if (!order) {
    failurePage(context, 500, Failure::UnknownOrder);
    return;
  }
  startPayment(context, store, order.value(), 1, false);
}

}  // namespace preorder
