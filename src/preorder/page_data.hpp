#pragma once
// The data the shop's page templates receive, built in one place so that the
// handlers and the root check (which renders every template before it goes
// live) can never disagree on the keys. Borrowed values: every argument must
// outlive the returned value.
#include <string>
#include <string_view>

#include "orders/records.hpp"
#include "preorder/internal/failure_page.hpp"
#include "preorder/internal/order_form.hpp"
#include "tmpl/value.hpp"

namespace preorder {

// "preorder_info.html": the summary for `form.count` copies of `product`, with
// what the buyer typed, the refusal's messages by field, the one-time token and
// whether nothing can be ordered at all ("soldOut").
tmpl::Value summaryPageData(const orders::Product& product, const OrderForm& form,
                            const Refusal& refusal, std::string token);

// "receipt" of the thank-you page and the confirmation mail: what the paid
// payment `paid` bought for `order` (its Items loaded), every figure as text
// (money as "€15.00"), owned: Number, Copies, PricePerCopy, Subtotal,
// Shipping, Total, Name, Email, Address, Postcode, City, ContactEmail.
tmpl::Value receiptData(const orders::PreOrder& order, const orders::MolliePayment& paid,
                        std::string_view contactEmail);

// "preorder_error.html": what went wrong and the order it concerns, by id and
// short number (both may be empty).
tmpl::Value failurePageData(Failure failure, std::string_view orderId, std::string_view orderNumber);

}  // namespace preorder
