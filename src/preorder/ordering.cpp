// The ordering pages: landing page, summary, placing an order, retrying a payment.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <tuple>

#include "base/ascii.hpp"
#include "base/log_value.hpp"
#include "base/os_error.hpp"
#include "base/output.hpp"
#include "base/uuid.hpp"
#include "orders/order_number.hpp"
#include "orders/order_tokens.hpp"
#include "orders/statements.hpp"
#include "preorder/internal/failure_page.hpp"
#include "preorder/money.hpp"
#include "preorder/page_data.hpp"
#include "preorder/internal/payment.hpp"
#include "preorder/shop.hpp"
#include "preorder/views.hpp"
#include "web/abandon.hpp"
#include "web/form.hpp"

namespace preorder {
namespace {

constexpr char kThankYouPath[] = "/preorder/bedankt";

// The one-time token of a summary form: 128 random bits as 32 lower-case hex
// digits. Only its holder (the buyer's browser) can name it, so a second
// submission of the same form can be told from a new order.
constexpr std::size_t kTokenBytes = 16;

// A new token, or the random source's error.
base::Result<std::string, std::error_code> newOrderToken() {
  std::array<std::uint8_t, kTokenBytes> bytes{};
  if (base::Status<std::error_code> drawn = base::randomBytes(bytes.data(), bytes.size()); !drawn) {
    return base::fail(drawn.error());
  }
  std::string token;
  token.reserve(2 * kTokenBytes);
  for (std::uint8_t byte : bytes) {
    token += base::kHexDigitsLower[byte >> 4];
    token += base::kHexDigitsLower[byte & 0xF];
  }
  return token;
}

// Whether `text` has the form of a token; anything else is not looked up.
bool isOrderToken(std::string_view text) {
  return text.size() == 2 * kTokenBytes &&
         text.find_first_not_of(base::kHexDigitsLower) == std::string_view::npos;
}

// The pre-order with one item per copy and its copies taken off the stock,
// stored whole or not at all, then the order reloaded with its items and their
// product, as the payment needs it. A failure is logged here, where the order
// is named; a refused reservation stores nothing.
orders::Result<orders::Reservation> storeOrder(orders::Store& store, orders::PreOrder& order, std::int64_t count) {
  orders::Result<orders::Reservation> stored = orders::insertOrderWithItems(store, order, count);
  if (!stored) {
    // Nothing of the order is stored: no payment for fewer copies than ordered.
    // An order refused before it got its id is named by none.
    if (order.ID.isNil()) {
      base::logf("Error create preorder; {}", stored.error().message());
    } else {
      base::logf("Error create preorder; {}; {}", stored.error().message(), order.ID.text());
    }
    return stored;
  }
  if (!stored.value().granted) return stored.value();
  if (orders::Status loaded = orders::loadOrderWithItems(store, order); !loaded) {
    // Without its items the order would be charged shipping alone.
    base::logf("Error load preorder; {}; {}", loaded.error().message(), order.ID.text());
    return base::fail(loaded.error());
  }
  base::logf("Preorder stored; {}; {} copies; {}", orders::orderNumberText(order), count, order.ID.text());
  return stored.value();
}

// The product's stock against an order of `count` copies; `product` null when none is on sale.
Refusal stockRefusalFor(const orders::Product* product, std::int64_t count) {
  return stockRefusal(product != nullptr, product ? product->Stock : std::nullopt, count);
}

// The order's newest payment has not ended yet: it waits for the buyer, or the
// bank is still at it. A second payment beside it could be paid twice.
bool notEnded(const orders::MolliePayment& payment) {
  return payment.Status == "open" || payment.Status == "pending" || payment.Status == "authorized";
}

// A store that cannot read the product on sale closes the shop for this request:
// a page without it would say that nothing is on sale, or show a price of zero.
void answerClosed(web::Context& context, const orders::Error& error) {
  base::logf("Error load product; {}", error.message());
  failurePage(context, 500, Failure::Closed);
}

orders::PreOrder orderFrom(const OrderForm& form) {
  orders::PreOrder order;
  order.Name = form.name;
  order.Email = form.email;
  order.Address = form.address;
  order.Postcode = form.postcode;
  order.City = form.city;
  return order;
}

}  // namespace

Shop::Shop(ShopOptions options, const mollie::PaymentsApi& payments, std::string rootDir,
           const base::Clock& clock)
    : options_(std::move(options)),
      payments_(payments),
      rootDir_(std::move(rootDir)),
      clock_(clock) {}

orders::Store& storeOf(const web::Context& context) {
  orders::Store* const* store = context.getAs<orders::Store*>(kDbKey);
  if (store == nullptr || *store == nullptr) {
    throw web::AbandonRequest("the request carries no database handle");
  }
  return **store;
}

void Shop::preorderIndex(web::Context& context) const {
  orders::Result<std::vector<orders::Product>> products = orders::loadProductsForSale(storeOf(context));
  if (!products) {
    answerClosed(context, products.error());
    return;
  }
  const std::vector<orders::Product>& forSale = products.value();
  const bool soldOut =
      forSale.empty() || (forSale.front().Stock && *forSale.front().Stock < kMinCopies);
  tmpl::Map data;
  data.emplace("products", tmpl::borrowList(forSale));
  data.emplace("soldOut", soldOut);
  data.emplace("copiesLeft", forSale.empty() || !forSale.front().Stock
                                 ? tmpl::Value()
                                 : tmpl::Value(std::max<std::int64_t>(0, *forSale.front().Stock)));
  data.emplace("nowYear", base::localYear(clock_.now()));
  context.page(200, "preorder_index.html", tmpl::Value(std::move(data)));
}

void Shop::renderOrderInfo(web::Context& context, const OrderForm& form,
                           const Refusal& refusal) const {
  orders::Result<orders::Product> product = orders::loadProductForSale(storeOf(context));
  if (!product && !product.error().isRecordNotFound()) {
    answerClosed(context, product.error());
    return;
  }
  renderOrderInfo(context, form, refusal, product ? &product.value() : nullptr);
}

void Shop::renderOrderInfo(web::Context& context, const OrderForm& form, const Refusal& refusal,
                           const orders::Product* product) const {
  // A count the shop takes is still checked against what is left.
  const Refusal stock = refusal.refused() ? Refusal{} : stockRefusalFor(product, form.count);
  const Refusal& shownRefusal = refusal.refused() ? refusal : stock;
  // A refused order keeps its token: the form is still the same summary.
  std::string token = form.token;
  if (token.empty()) {
    base::Result<std::string, std::error_code> fresh = newOrderToken();
    // Without a token the summary still works; only its guard against a second
    // order from the same form is lost.
    if (fresh) {
      token = std::move(fresh).value();
    } else {
      base::logf("Error make order token; {}", base::causeText(fresh.error()));
    }
  }
  // Without the product on sale the summary shows it all zero, price 0, and refuses.
  static const orders::Product kNoProduct{};
  const orders::Product& shown = product ? *product : kNoProduct;
  context.page(200, "preorder_info.html",
               summaryPageData(shown, form, shownRefusal, std::move(token)));
}

void Shop::postGetOrderInfo(web::Context& context) const {
  OrderForm form;
  // A form that does not bind has committed 400; the summary shows what was bound.
  std::ignore = web::bindForm(context, {{"product[2]", "Count", &form.count}});
  renderOrderInfo(context, form, countRefusal(form.count));
}

void Shop::getOrderInfo(web::Context& context) { context.redirect(302, "/preorder"); }

void Shop::postCreateOrder(web::Context& context) const {
  OrderForm form;
  // A form that does not bind has committed 400; the refusal below names what is missing.
  std::ignore = web::bindForm(context, {{"product_count", "ProductCount", &form.count},
                                        {"name", "Name", &form.name},
                                        {"email", "Email", &form.email},
                                        {"address", "Address", &form.address},
                                        {"postcode", "Postcode", &form.postcode},
                                        {"city", "City", &form.city},
                                        {"order_token", "OrderToken", &form.token}});
  if (!isOrderToken(form.token)) form.token.clear();
  if (Refusal refusal = orderRefusal(form); refusal.refused()) {
    renderOrderInfo(context, form, refusal);
    return;
  }
  orders::Store& store = storeOf(context);
  if (!form.token.empty()) {
    orders::Result<bool> claimed = orders::claimOrderToken(store, form.token);
    if (!claimed) {
      failurePage(context, 500, Failure::Store);
      return;
    }
    if (!claimed.value()) {
      followSentOrder(context, store, form.token);
      return;
    }
  }
  orders::Result<orders::Product> product = orders::loadProductForSale(store);
  orders::PreOrder order = orderFrom(form);
  // Without the product on sale nothing is stored; the stock itself is checked
  // where the copies are taken, so that two buyers never get the same copies.
  orders::Result<orders::Reservation> placed =
      product ? storeOrder(store, order, form.count) : base::fail(product.error());
  if (!placed || !placed.value().granted) {
    // The summary may be sent again once the store works, or with fewer copies.
    // Unreleased, it leads a second sending to the failure page again; the store logs why.
    if (!form.token.empty()) std::ignore = orders::releaseOrderToken(store, form.token);
    answerUnplaced(context, form, product, placed);
    return;
  }
  // Unbound, the token only loses its guard against a second order; the store logs why.
  if (!form.token.empty()) std::ignore = orders::bindOrderToken(store, form.token, order.ID);
  startPayment(context, store, order, 1, true);
}

void Shop::answerUnplaced(web::Context& context, const OrderForm& form,
                          const orders::Result<orders::Product>& product,
                          const orders::Result<orders::Reservation>& placed) const {
  if (!product) {
    if (!product.error().isRecordNotFound()) {
      answerClosed(context, product.error());
      return;
    }
    renderOrderInfo(context, form, Refusal{}, nullptr);
    return;
  }
  if (!placed) {
    failurePage(context, 500, Failure::Store);
    return;
  }
  // The summary shows the copies left as the refused order found them.
  orders::Product left = product.value();
  left.Stock = placed.value().left;
  renderOrderInfo(context, form, Refusal{}, &left);
}

void Shop::postOrderRetry(web::Context& context) const {
  orders::Store& store = storeOf(context);
  orders::Result<orders::PreOrder> order = orders::findOrderWithItems(store, context.param("orderid"));
  if (!order) {
    failurePage(context, 500, Failure::UnknownOrder);
    return;
  }
  const std::string orderId = order.value().ID.text();
  orders::Result<std::vector<orders::MolliePayment>> payments = orders::loadPaymentsNewestFirst(store, orderId);
  if (!payments) {
    // Whether it is paid cannot be told, and a paid order must not be asked to pay again.
    failurePage(context, 500, Failure::Payment, orderId);
    return;
  }
  if (hasPaidPayment(payments.value())) {
    context.redirect(303, std::string(kThankYouPath) + "/" + orderId);
    return;
  }
  if (!payments.value().empty() && notEnded(payments.value().front())) {
    if (resumeOpenPayment(context, payments.value().front(), orderId)) return;
  }
  orders::Result<orders::Reservation> reserved = orders::reserveAgain(store, order.value());
  if (!reserved) {
    failurePage(context, 500, Failure::Store, orderId, orders::orderNumberText(order.value()));
    return;
  }
  if (!reserved.value().granted) {
    failurePage(context, 409, Failure::SoldOut, orderId, orders::orderNumberText(order.value()));
    return;
  }
  startPayment(context, store, order.value(),
               static_cast<std::int64_t>(payments.value().size()) + 1, false);
}

bool Shop::resumeOpenPayment(web::Context& context, const orders::MolliePayment& newest,
                             const std::string& orderId) const {
  mollie::PaymentResult current = payments_.getPayment(newest.MolliePaymentID);
  if (!current) {
    // Whether the open payment can still be finished cannot be told: no second one.
    failurePage(context, 500, Failure::Payment, orderId);
    return true;
  }
  const std::string& status = current.value().Status;
  if (status == "open" && !current.value().CheckoutURL.empty()) {
    context.redirect(303, current.value().CheckoutURL);
    return true;
  }
  if (orders::releasesCopies(status)) return false;  // ended unpaid: a new attempt may start
  // Paid, or still with the bank: the pending page follows it until the provider reports.
  context.redirect(303, "/preorder/pending/" + orderId);
  return true;
}

void Shop::startPayment(web::Context& context, orders::Store& store, const orders::PreOrder& order,
                        std::int64_t attempt, bool logFailure) const {
  base::Result<CreatedPayment, std::string> created =
      createMolliePayment(payments_, options_.payment, order, attempt);
  if (!created) {
    if (logFailure) base::logf("[err] createMolliePayment: {}", base::loggable(created.error()));
    failurePage(context, 500, Failure::Payment, order.ID.text(), orders::orderNumberText(order));
    return;
  }
  orders::MolliePayment payment;
  payment.MolliePaymentID = created.value().payment.ID;
  payment.Amount = created.value().amount;
  payment.Status = created.value().payment.Status;
  payment.PreOrderID = order.ID;
  if (orders::Status stored = orders::insertPayment(store, payment); !stored) {
    // The buyer can still pay; the log names the order so the payment can be matched by hand.
    base::logf("Error save payment; {}; {} {}", stored.error().message(),
               orders::orderNumberText(order), order.ID.text());
  }
  if (created.value().payment.CheckoutURL.empty()) {
    // No checkout page to go to: the pending page shows the payment and offers a new attempt.
    context.redirect(302, "/preorder/pending/" + order.ID.text());
    return;
  }
  context.redirect(302, created.value().payment.CheckoutURL);
}

}  // namespace preorder
