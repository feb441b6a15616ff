// Following payments up: the provider's webhook, the pending page, the thank-you page.
#include "base/log_value.hpp"
#include "base/output.hpp"
#include "db/shop.hpp"
#include "preorder/confirmation_mail.hpp"
#include "preorder/messages.hpp"
#include "preorder/shop.hpp"
#include "preorder/views.hpp"
#include "web/form.hpp"

namespace preorder {
namespace {

constexpr char kPaid[] = "paid";

}  // namespace

void Shop::postMollieWebhook(web::Context& context) const {
  db::Store& store = storeOf(context);
  std::string id = web::formValue(context, "id");
  mollie::PaymentResult fetched = payments_.getPayment(id);
  if (!fetched) {
    base::logf("Error get payment from mollie; {}; {}", base::loggable(fetched.error), base::loggable(id));
    context.error(500, kUnknownOrder);
    return;
  }
  db::Result<db::MolliePayment> stored = db::findPaymentWithOrder(store, id);
  if (stored.error) {
    base::logf("Error get payment from db; {}; {}", stored.error.message(), id);
    context.error(500, kUnknownOrder);
    return;
  }
  db::MolliePayment& payment = stored.value;
  if (fetched.payment->Status != payment.Status) {
    payment.Status = fetched.payment->Status;
    if (db::Error error = db::savePayment(store, payment)) {
      // Unsaved, the change would be seen (and mailed) again on every call; the
      // provider repeats a failed call, so the change is handled once it can be kept.
      base::logf("Error save payment; {}; {}", error.message(), id);
      context.error(500, kUnknownOrder);
      return;
    }
    if (payment.Status == kPaid) sendMail(payment.PreOrder, config_, rootDir_, clock_, mail_);
  }
  context.sendStatus(200);
}

void Shop::getPendingOrder(web::Context& context) const {
  std::string_view orderId = context.param("orderid");
  db::Result<std::vector<db::MolliePayment>> payments =
      db::loadPaymentsNewestFirst(storeOf(context), orderId);
  if (payments.error) {
    context.error(500, kUnknownOrder);
    return;
  }
  if (payments.value.empty()) {
    // No payment attempt is stored under this id: nothing to show but "not found".
    static const tmpl::Value empty{tmpl::Map{}};
    context.page(404, "404.html", empty);
    return;
  }
  const db::MolliePayment& newest = payments.value.front();
  if (newest.Status == kPaid) {
    context.redirect(302, "/preorder/bedankt");
    return;
  }
  tmpl::Map data;
  data.emplace("payment", tmpl::borrow(newest));
  data.emplace("orderID", tmpl::Value::borrowText(orderId));
  context.page(200, "preorder_pending.html", tmpl::Value(std::move(data)));
}

void Shop::getPreOrderThankYou(web::Context& context) {
  context.page(200, "preorder_thankyou.html", tmpl::Value());
}

}  // namespace preorder
