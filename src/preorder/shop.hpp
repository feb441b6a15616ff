#pragma once
// The pre-order shop: its handlers, bound to what they share for the life of the
// process (its options, payments client, root folder, clock). The database handle
// comes with each request, under the context key "db".
//
// Every handler may be called from many threads at once; the shop is only read.
#include <memory>
#include <string>

#include "base/time_format.hpp"
#include "db/records.hpp"
#include "mail/smtp_client.hpp"
#include "mollie/client.hpp"
#include "preorder/confirmation_mail.hpp"
#include "preorder/internal/order_form.hpp"
#include "preorder/internal/payment.hpp"
#include "web/context.hpp"

namespace db {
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
// db::Store* that stays valid while the router serves.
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
  // is not paid yet; a paid one leads to the thank-you page.
  void postOrderRetry(web::Context& context) const;
  // POST /preorder/webhook: the provider reports a changed payment.
  void postMollieWebhook(web::Context& context) const;
  // GET /preorder/pending/:orderid: the state of the order's newest payment.
  void getPendingOrder(web::Context& context) const;
  // GET /preorder/bedankt: the thank-you page.
  static void getPreOrderThankYou(web::Context& context);

  // The loop to tell when a confirmation mail failed in a request; it must
  // outlive the requests served. Set before serving.
  void setRetryLoop(ConfirmationRetry* loop) { retry_ = loop; }

 private:
  void renderOrderInfo(web::Context& context, const OrderForm& form, const Refusal& refusal) const;
  void followSentOrder(web::Context& context, db::Store& store, const std::string& token) const;
  void startPayment(web::Context& context, db::Store& store, const db::PreOrder& order,
                    bool logFailure) const;
  void sendDueConfirmations(db::Store& store, const ConfirmationSender& sender,
                            const db::MolliePayment& payment) const;
  // Attempts the claimed `mail` for the request: on the retry loop's side, with
  // its wait bounded, when the shop has a retry loop; a wait that passed is a
  // failure.
  mail::SendResult attemptInRequest(const ConfirmationSender& sender, db::ConfirmationMail& mail,
                                    const db::MolliePayment& payment) const;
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
db::Store& storeOf(const web::Context& context);

}  // namespace preorder
