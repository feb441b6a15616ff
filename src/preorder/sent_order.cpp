// A summary sent a second time (the back button, a double click): the buyer is
// led to the order the first submission stored instead of placing another.
#include <chrono>
#include <thread>

#include "orders/order_tokens.hpp"
#include "orders/statements.hpp"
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
std::optional<base::Uuid> waitForOrderOf(orders::Store& store, const std::string& token) {
  auto deadline = std::chrono::steady_clock::now() + kPlacingWait;
  std::chrono::milliseconds pause = kFirstLook;
  for (;;) {
    orders::Result<std::optional<base::Uuid>> bound = orders::orderOfToken(store, token);
    if (!bound) return std::nullopt;
    if (bound.value()) return bound.value();
    if (std::chrono::steady_clock::now() + pause > deadline) return std::nullopt;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestLook);
  }
}

}  // namespace

void Shop::followSentOrder(web::Context& context, orders::Store& store,
                           const std::string& token) const {
  std::optional<base::Uuid> orderId = waitForOrderOf(store, token);
  if (!orderId) {
    failurePage(context, 409, Failure::StillPlacing);
    return;
  }
  const std::string id = orderId->text();
  orders::Result<std::vector<orders::MolliePayment>> payments = orders::loadPaymentsNewestFirst(store, id);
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
  orders::Result<orders::PreOrder> order = orders::findOrderWithItems(store, id);
  if (!order) {
    failurePage(context, 500, Failure::UnknownOrder);
    return;
  }
  startPayment(context, store, order.value(), 1, false);
}

}  // namespace preorder
