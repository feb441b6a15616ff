#pragma once
// The data the shop's page templates receive, built in one place so that the
// handlers and the root check (which renders every template before it goes
// live) can never disagree on the keys. Borrowed values: every argument must
// outlive the returned value.
#include <string>
#include <string_view>

#include "db/records.hpp"
#include "preorder/internal/failure_page.hpp"
#include "preorder/internal/order_form.hpp"
#include "tmpl/value.hpp"

namespace preorder {

// "preorder_info.html": the summary for `form.count` copies of `product`, with
// what the buyer typed, the refusal's messages by field and the one-time token.
tmpl::Value summaryPageData(const db::Product& product, const OrderForm& form,
                            const Refusal& refusal, std::string token);

// "preorder_error.html": what went wrong and the order it concerns (may be empty).
tmpl::Value failurePageData(Failure failure, std::string_view orderId);

}  // namespace preorder
