// The thank-you page with the receipt of a paid order.
#include "orders/statements.hpp"
#include "preorder/internal/payment.hpp"
#include "preorder/page_data.hpp"
#include "preorder/shop.hpp"

namespace preorder {
namespace {

// The first paid attempt among the order's payments, or null.
const orders::MolliePayment* paidPayment(const std::vector<orders::MolliePayment>& payments) {
  for (const orders::MolliePayment& payment : payments) {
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
  orders::Store& store = storeOf(context);
  const std::string_view orderId = context.param("orderid");
  // Only the paid order named by its random id shows its receipt; an unknown
  // id, an unpaid order or a store that cannot say all get the general text,
  // so that the page tells nobody whether an order exists.
  orders::Result<orders::PreOrder> order = orders::findOrderWithItems(store, orderId);
  if (!order) {
    getPreOrderThankYou(context);
    return;
  }
  orders::Result<std::vector<orders::MolliePayment>> payments = orders::loadPaymentsNewestFirst(store, orderId);
  const orders::MolliePayment* paid = payments ? paidPayment(payments.value()) : nullptr;
  if (paid == nullptr) {
    getPreOrderThankYou(context);
    return;
  }
  tmpl::Map data;
  data.emplace("receipt", receiptData(order.value(), *paid, options_.mail.contactEmail));
  context.page(200, "preorder_thankyou.html", tmpl::Value(std::move(data)));
}

}  // namespace preorder
