// Following payments up: the provider's webhook, the pending page, the thank-you page.
#include <utility>

#include "base/log_value.hpp"
#include "base/output.hpp"
#include "orders/confirmations.hpp"
#include "orders/statements.hpp"
#include "preorder/internal/failure_page.hpp"
#include "preorder/confirmation_mail.hpp"
#include "preorder/confirmation_retry.hpp"
#include "preorder/confirmation_sender.hpp"
#include "preorder/shop.hpp"
#include "preorder/views.hpp"
#include "web/abandon.hpp"
#include "web/form.hpp"

namespace preorder {
namespace {

constexpr char kPaid[] = "paid";
// Each round that loses to another caller reloads the row; a status that keeps
// changing under us this often is left to the provider's next call.
constexpr int kMaxSaveRounds = 3;

}  // namespace

void Shop::postMollieWebhook(web::Context& context) const {
  orders::Store& store = storeOf(context);
  std::string id = web::formValue(context, "id");
  // Only a payment of ours is asked for: anyone can post here, and each call to
  // the provider spends the site's quota there.
  orders::Result<orders::MolliePayment> stored = orders::findPaymentWithOrder(store, id);
  const auto storeFailed = [&] {
    base::logf("Error get payment from db; {}; {}", stored.error().message(), base::loggable(id));
    context.error(500);
  };
  if (!stored) return storeFailed();
  mollie::PaymentResult fetched = payments_.getPayment(id);
  if (!fetched) {
    base::logf("Error get payment from mollie; {}; {}", base::loggable(fetched.error()), base::loggable(id));
    context.error(500);
    return;
  }
  ConfirmationSender sender(store, options_.mail, rootDir_, clock_);
  for (int round = 0; round < kMaxSaveRounds; ++round) {
    // The first round uses the row read above; later ones read what changed it.
    if (round > 0) stored = orders::findPaymentWithOrder(store, id);
    if (!stored) return storeFailed();
    orders::MolliePayment& payment = stored.value();
    if (fetched.value().Status == payment.Status) {
      if (payment.Status == kPaid) sendDueConfirmations(store, sender, payment);
      context.sendStatus(200);
      return;
    }
    std::string loadedStatus = std::exchange(payment.Status, fetched.value().Status);
    bool paid = payment.Status == kPaid;
    orders::ConfirmationMail owed;
    if (paid) {
      // Recorded with its first attempt already claimed by this call.
      owed.Attempts = 1;
      owed.DueAt = sender.leaseEnd();
    }
    orders::Status saved = orders::savePayment(store, payment, loadedStatus, paid ? &owed : nullptr);
    if (!saved && saved.error().isRecordNotFound()) continue;  // another call changed the row first
    if (!saved) {
      // Unsaved, the change would be seen (and mailed) again on every call; the
      // provider repeats a failed call, so the change is handled once it can be kept.
      base::logf("Error save payment; {}; {}", saved.error().message(), base::loggable(id));
      context.error(500);
      return;
    }
    if (paid) {
      mail::SendResult sent = attemptInRequest(sender, owed, payment);
      if (!sent) failedInRequest(sent.error());
    }
    context.sendStatus(200);
    return;
  }
  base::logf("Error save payment; the stored status keeps changing; {}", base::loggable(id));
  context.error(500);
}

void Shop::sendDueConfirmations(orders::Store& store, const ConfirmationSender& sender,
                                const orders::MolliePayment& payment) const {
  orders::Result<std::vector<orders::ConfirmationMail>> owed = orders::loadUnsentConfirmationsOf(store, payment.ID);
  // Logged by the store; the retry loop finds what is owed once the store reads again.
  if (!owed) return;
  for (orders::ConfirmationMail& mail : owed.value()) {
    if (!sender.claimIfDue(mail)) continue;
    mail::SendResult sent = attemptInRequest(sender, mail, payment);
    if (!sent) failedInRequest(sent.error());
  }
}

mail::SendResult Shop::attemptInRequest(const ConfirmationSender& sender, orders::ConfirmationMail& mail,
                                        const orders::MolliePayment& payment) const {
  if (retry_ == nullptr) return sender.attemptClaimed(mail, payment);
  std::optional<mail::SendResult> sent = retry_->attemptWithinWait(mail, payment);
  if (sent) return *std::move(sent);
  // Failed for the provider, which calls again; the attempt goes on meanwhile.
  return base::fail(std::string("the confirmation mail has not gone out while the webhook waited; "
                                "the attempt goes on"));
}

void Shop::failedInRequest(const std::string& failure) const {
  if (retry_ != nullptr) retry_->wake();
  throw web::AbandonRequest(failure);
}

void Shop::getPendingOrder(web::Context& context) const {
  std::string_view orderId = context.param("orderid");
  orders::Result<std::vector<orders::MolliePayment>> payments =
      orders::loadPaymentsNewestFirst(storeOf(context), orderId);
  if (!payments) {
    failurePage(context, 500, Failure::UnknownOrder);
    return;
  }
  if (payments.value().empty()) {
    // No payment attempt is stored under this id: nothing to show but "not found".
    static const tmpl::Value empty{tmpl::Map{}};
    context.page(404, "404.html", empty);
    return;
  }
  const orders::MolliePayment& newest = payments.value().front();
  if (newest.Status == kPaid) {
    context.redirect(302, "/preorder/bedankt/" + std::string(orderId));
    return;
  }
  // Without the order (marked deleted, or unreadable) the page still shows the payment.
  orders::Result<orders::PreOrder> order = orders::findOrderWithItems(storeOf(context), orderId);
  static const orders::PreOrder kNoOrder{};
  tmpl::Map data;
  data.emplace("payment", tmpl::borrow(newest));
  data.emplace("orderID", tmpl::Value::borrowText(orderId));
  data.emplace("order", tmpl::borrow(order ? order.value() : kNoOrder));
  context.page(200, "preorder_pending.html", tmpl::Value(std::move(data)));
}

}  // namespace preorder
