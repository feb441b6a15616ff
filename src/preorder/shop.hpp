#pragma once
// The pre-order shop: its handlers, bound to what they share for the life of the
// process (its options, payments client, root folder, clock). The database handle
// comes with each request, under the context key "db".
//
// Every handler may be called from many threads at once; the shop is only read.
#include <memory>
#include <string>

#include "base/time_format.hpp"
#include "orders/records.hpp"
#include "orders/statements.hpp"
#include "mail/smtp_client.hpp"
#include "mollie/client.hpp"
#include "preorder/confirmation_mail.hpp"
#include "preorder/internal/order_form.hpp"
#include "preorder/internal/payment.hpp"
#include "web/context.hpp"

namespace orders {
class Store;
}

namespace preorder {

class ConfirmationRetry;
class ConfirmationSender;

// What the shop's handlers need of the settings: the payments they create and the
// confirmation mails they send.
struct ShopOptions {
  PaymentOptions payment;
  ConfirmationMailOptions mail;
};

// The context key under which the database middleware puts the handle, a
// orders::Store* that stays valid while the router serves.
inline constexpr std::string_view kDbKey = "db";

class Shop {
 public:
  // All references must outlive the shop.
  Shop(ShopOptions options, const mollie::PaymentsApi& payments, std::string rootDir,
       const base::Clock& clock);

  // GET /preorder: the landing page with the product.
  void preorderIndex(web::Context& context) const;
  // POST /preorder/bestellen: the summary for the posted number of copies.
  void postGetOrderInfo(web::Context& context) const;
  // GET /preorder/bestellen (a bookmark, a reload): back to the landing page.
  static void getOrderInfo(web::Context& context);
  // POST /preorder: stores the order and sends the buyer to the checkout; the
  // same summary sent again leads to the order it stored before.
  void postCreateOrder(web::Context& context) const;
  // POST /preorder/retry/:orderid: a new payment attempt for a stored order that
  // is not paid yet, taking its copies again when they were released (refused
  // when they are gone); an open payment is resumed instead, a paid order leads
  // to its thank-you page.
  void postOrderRetry(web::Context& context) const;
  // POST /preorder/webhook: the provider reports a changed payment.
  void postMollieWebhook(web::Context& context) const;
  // GET /preorder/pending/:orderid: the state of the order's newest payment.
  void getPendingOrder(web::Context& context) const;
  // GET /preorder/bedankt: the thank-you page, the general text.
  static void getPreOrderThankYou(web::Context& context);
  // GET /preorder/bedankt/:orderid: the thank-you page with the receipt of the
  // paid order of that id; the general text for any other id.
  void getOrderReceipt(web::Context& context) const;

  // The loop to tell when a confirmation mail failed in a request; it must
  // outlive the requests served. Set before serving.
  void setRetryLoop(ConfirmationRetry* loop) { retry_ = loop; }

 private:
  void renderOrderInfo(web::Context& context, const OrderForm& form, const Refusal& refusal) const;
  // The summary for `product` (null: none on sale), `refusal` or else the stock's own.
  void renderOrderInfo(web::Context& context, const OrderForm& form, const Refusal& refusal,
                       const orders::Product* product) const;
  // The answer to an order that was not stored: the summary refusing it when the
  // product is not for sale or too few copies are left, else a failure page.
  void answerUnplaced(web::Context& context, const OrderForm& form,
                      const orders::Result<orders::Product>& product,
                      const orders::Result<orders::Reservation>& placed) const;
  void followSentOrder(web::Context& context, orders::Store& store, const std::string& token) const;
  // Payment attempt `attempt` (1 for the first) of the order: one payment however
  // often it is asked for, as the attempt names the provider's idempotency key.
  void startPayment(web::Context& context, orders::Store& store, const orders::PreOrder& order,
                    std::int64_t attempt, bool logFailure) const;
  // Sends the buyer back to the open payment `newest` while the provider still
  // takes it, or to the pending page while it is with the bank; false when it
  // ended unpaid, so that a new attempt may start.
  bool resumeOpenPayment(web::Context& context, const orders::MolliePayment& newest,
                         const std::string& orderId) const;
  void sendDueConfirmations(orders::Store& store, const ConfirmationSender& sender,
                            const orders::MolliePayment& payment) const;
  // Attempts the claimed `mail` for the request: on the retry loop's side, with
  // its wait bounded, when the shop has a retry loop; a wait that passed is a
  // failure.
  mail::SendResult attemptInRequest(const ConfirmationSender& sender, orders::ConfirmationMail& mail,
                                    const orders::MolliePayment& payment) const;
  // Hands the confirmation to the retry loop and abandons the request.
  [[noreturn]] void failedInRequest(const std::string& failure) const;

  const ShopOptions options_;
  const mollie::PaymentsApi& payments_;
  std::string rootDir_;
  const base::Clock& clock_;
  ConfirmationRetry* retry_ = nullptr;
};

// The database handle the middleware stored in the request. A request that
// carries none (a route installed without the middleware) is abandoned with
// web::AbandonRequest rather than served without a store.
orders::Store& storeOf(const web::Context& context);

}  // namespace preorder
