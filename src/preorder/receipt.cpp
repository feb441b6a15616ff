// The thank-you page with the receipt of a paid order.
#include "db/shop.hpp"
#include "preorder/internal/payment.hpp"
#include "preorder/page_data.hpp"
#include "preorder/shop.hpp"

namespace preorder {
namespace {

// The first paid attempt among the order's payments, or null.
const db::MolliePayment* paidPayment(const std::vector<db::MolliePayment>& payments) {
  for (const db::MolliePayment& payment : payments) {
    if (payment.Status == kPaidStatus) return &payment;
  }
  return nullptr;
}

}  // namespace

void Shop::getPreOrderThankYou(web::Context& context) {
  // No receipt: the general text.
  static const tmpl::Value kNoReceipt{tmpl::Map{}};
  context.page(200, "preorder_thankyou.html", kNoReceipt);
}

void Shop::getOrderReceipt(web::Context& context) const {
  db::Store& store = storeOf(context);
  const std::string_view orderId = context.param("orderid");
  // Only the paid order named by its random id shows its receipt; an unknown
  // id, an unpaid order or a store that cannot say all get the general text,
  // so that the page tells nobody whether an order exists.
  db::Result<db::PreOrder> order = db::findOrderWithItems(store, orderId);
  if (!order) {
    getPreOrderThankYou(context);
    return;
  }
  db::Result<std::vector<db::MolliePayment>> payments = db::loadPaymentsNewestFirst(store, orderId);
  const db::MolliePayment* paid = payments ? paidPayment(payments.value()) : nullptr;
  if (paid == nullptr) {
    getPreOrderThankYou(context);
    return;
  }
  tmpl::Map data;
  data.emplace("receipt", receiptData(order.value(), *paid, options_.mail.contactEmail));
  context.page(200, "preorder_thankyou.html", tmpl::Value(std::move(data)));
}

}  // namespace preorder
