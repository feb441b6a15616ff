#pragma once
// The records the payments client speaks in: what to pay for, and what the
// provider reports about a payment. Plain values, safe to copy between threads.
#include <cstdint>
#include <string>

#include "base/result.hpp"

namespace mollie {

// One iDEAL payment to create. The caller works out the money and the count;
// everything else of the request (texts, currency, method) is built here.
struct PaymentRequest {
  std::int64_t TotalCents = 0;  // the amount to pay, shipping included
  std::int64_t ItemCount = 0;   // copies ordered, shown in the description
  std::string OrderID;          // the order id in its 36-character text form
  std::string RedirectURL;      // the buyer returns to RedirectURL + "/" + OrderID
  std::string WebhookURL;       // the provider reports status changes here; may be empty
  // Sent as the Idempotency-Key header, so that the provider answers a repeat of
  // this request with the payment it already made; empty: no header. Must not
  // hold line breaks.
  std::string IdempotencyKey;
};

// The members of a payment resource the shop uses.
struct Payment {
  std::string ID;           // the provider's id, e.g. "tr_WDqYK6vllg"
  std::string Status;       // as the provider reports it ("open", "paid", ...)
  std::string CheckoutURL;  // where to send the buyer; empty when not given
};

// The outcome of one call: a payment, or the failure's text.
using PaymentResult = base::Result<Payment, std::string>;

}  // namespace mollie
