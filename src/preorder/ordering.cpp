// The ordering pages: landing page, summary, placing an order, retrying a payment.
#include <fmt/format.h>

#include "base/output.hpp"
#include "db/shop.hpp"
#include "preorder/messages.hpp"
#include "preorder/money.hpp"
#include "preorder/payment.hpp"
#include "preorder/shop.hpp"
#include "preorder/views.hpp"
#include "web/form.hpp"

namespace preorder {
namespace {

std::string tooManyCopiesMessage() {
  return fmt::format("U kunt maximaal {} exemplaren per bestelling bestellen", kMaxCopies);
}

}  // namespace

Shop::Shop(const base::Config& config, const mollie::PaymentsApi& payments, std::string rootDir,
           const base::Clock& clock, MailOptions mail)
    : config_(config),
      payments_(payments),
      rootDir_(std::move(rootDir)),
      clock_(clock),
      mail_(std::move(mail)) {}

db::Store& storeOf(const web::Context& context) {
  return **context.getAs<db::Store*>(kDbKey);
}

void Shop::preorderIndex(web::Context& context) const {
  db::Result<std::vector<db::Product>> products = db::loadProductsForSale(storeOf(context));
  tmpl::Map data;
  data.emplace("products", tmpl::borrowList(products.value));
  data.emplace("nowYear", base::localYear(clock_.now()));
  context.page(200, "preorder_index.html", tmpl::Value(std::move(data)));
}

void Shop::renderOrderInfo(web::Context& context, std::int64_t count, std::string message) const {
  db::Result<db::Product> product = db::loadProductForSale(storeOf(context));
  std::optional<OrderAmounts> amounts = orderAmounts(product.value.Price, count);
  if (!amounts) {
    amounts = OrderAmounts{0, kShippingCents};
    if (message.empty()) message = tooManyCopiesMessage();
  }
  tmpl::Map data;
  data.emplace("orderCount", count);
  data.emplace("product", tmpl::borrow(product.value));
  data.emplace("subtotal", amounts->subtotal);
  data.emplace("shipping", kShippingCents);
  data.emplace("total", amounts->total);
  data.emplace("error_", std::move(message));
  context.page(200, "preorder_info.html", tmpl::Value(std::move(data)));
}

void Shop::postGetOrderInfo(web::Context& context) const {
  std::int64_t count = 0;
  web::bindForm(context, {{"product[2]", "Count", &count}});
  renderOrderInfo(context, count, {});
}

void Shop::renderGetOrderInfoError(const std::string& message, std::int64_t count,
                                   web::Context& context) const {
  renderOrderInfo(context, count, message);
}

void Shop::postCreateOrder(web::Context& context) const {
  std::int64_t count = 0;
  db::PreOrder order;
  web::bindForm(context, {{"product_count", "ProductCount", &count},
                          {"name", "Name", &order.Name},
                          {"email", "Email", &order.Email},
                          {"address", "Address", &order.Address},
                          {"postcode", "Postcode", &order.Postcode},
                          {"city", "City", &order.City}});
  if (order.Name.empty() || order.Email.empty() || order.Address.empty() ||
      order.Postcode.empty() || order.City.empty() || count < 0) {
    renderGetOrderInfoError(kAllFieldsRequired, count, context);
    return;
  }
  if (count > kMaxCopies) {
    renderGetOrderInfoError(tooManyCopiesMessage(), count, context);
    return;
  }
  db::Store& store = storeOf(context);
  if (db::Error error = db::insertPreOrder(store, order)) {
    base::logf("Error create preorder; {}; {}", error.message(), order.ID.text());
    context.error(500, kSomethingWentWrong);
    return;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    db::Item item;
    item.ProductID = db::kShopProductId;
    item.PreOrderID = order.ID;
    if (db::Error error = db::insertItem(store, item)) {
      // A payment for fewer copies than ordered must never be asked for.
      base::logf("Error create preorder item; {}; {}", error.message(), order.ID.text());
      context.error(500, kSomethingWentWrong);
      return;
    }
  }
  if (db::Error error = db::loadOrderWithItems(store, order)) {
    // Without its items the order would be charged shipping alone.
    base::logf("Error load preorder; {}; {}", error.message(), order.ID.text());
    context.error(500, kSomethingWentWrong);
    return;
  }
  startPayment(context, store, order, true);
}

void Shop::postOrderRetry(web::Context& context) const {
  db::Store& store = storeOf(context);
  db::Result<db::PreOrder> order = db::findOrderWithItems(store, context.param("orderid"));
  if (order.error) {
    context.error(500, kUnknownOrder);
    return;
  }
  startPayment(context, store, order.value, false);
}

void Shop::startPayment(web::Context& context, db::Store& store, const db::PreOrder& order,
                        bool logFailure) const {
  mollie::PaymentResult created = createMolliePayment(payments_, config_, order);
  if (!created) {
    if (logFailure) base::logf("[err] createMolliePayment: {}", created.error);
    context.error(500, kSomethingWentWrong);
    return;
  }
  db::MolliePayment payment;
  payment.MolliePaymentID = created.payment->ID;
  payment.Amount = *amountToPay(order);
  payment.Status = created.payment->Status;
  payment.PreOrderID = order.ID;
  if (db::Error error = db::insertPayment(store, payment)) {
    // The buyer can still pay; the log names the order so the payment can be matched by hand.
    base::logf("Error save payment; {}; {}", error.message(), order.ID.text());
  }
  if (created.payment->CheckoutURL.empty()) {
    // No checkout page to go to: the pending page shows the payment and offers a new attempt.
    context.redirect(302, "/preorder/pending/" + order.ID.text());
    return;
  }
  context.redirect(302, created.payment->CheckoutURL);
}

}  // namespace preorder
