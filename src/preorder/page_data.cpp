/*
 * Gathers the values that the summary, receipt and failure pages are filled with. The summary
 * combines the product, the typed form and the refusal, so a refused buyer gets the input back
 * beside the faults. The receipt works back from the amount paid, while the summary multiplies the
 * current price. Keys are plain strings that the templates have to match.
 */
#include "preorder/page_data.hpp"

#include "orders/order_number.hpp"
#include "preorder/money.hpp"
#include "preorder/views.hpp"

namespace preorder {
namespace {

// The keys are the field names that orderRefusal uses for its faults, so a typed value and its
// fault are found under the same name.
tmpl::Value typedValues(const OrderForm& form) {
  tmpl::Map buyer;
  buyer.emplace("name", tmpl::Value::borrowText(form.name));
  buyer.emplace("email", tmpl::Value::borrowText(form.email));
  buyer.emplace("address", tmpl::Value::borrowText(form.address));
  buyer.emplace("postcode", tmpl::Value::borrowText(form.postcode));
  buyer.emplace("city", tmpl::Value::borrowText(form.city));
  return tmpl::Value(std::move(buyer));
}

tmpl::Value faultMessages(const Refusal& refusal) {
  tmpl::Map faults;
  for (const FieldFault& fault : refusal.faults) {
    faults.emplace(std::string(fault.field), tmpl::Value::borrowText(fault.message));
  }
  return tmpl::Value(std::move(faults));
}

// The returned words are what the page receives as "reason"; a template that compares them has to
// change along with them.
std::string_view reasonOf(Failure failure) {
  switch (failure) {
    case Failure::Payment:
      return "payment";
    case Failure::Store:
      return "store";
    case Failure::UnknownOrder:
      return "unknown";
    case Failure::StillPlacing:
      return "busy";
    case Failure::Closed:
      return "closed";
    case Failure::SoldOut:
      return "soldout";
  }
  return "";
}

}  // namespace

tmpl::Value summaryPageData(const orders::Product& product, const OrderForm& form,
                            const Refusal& refusal, std::string token) {
  // A refused count may be too large to multiply: that summary shows no subtotal.
  base::Result<OrderAmounts, std::string> computed = orderAmounts(product.Price, form.count);
  // Two copies at 1999 give 3998 and 4248 with shipping; after an overflow the total is shipping
  // alone, 250. A refused count that still fits is multiplied as it stands.
  const OrderAmounts amounts = computed ? computed.value() : OrderAmounts{0, kShippingCents};
  tmpl::Map data;
  data.emplace("orderCount", form.count);
  data.emplace("product", tmpl::borrow(product));
  data.emplace("subtotal", amounts.subtotal);
  data.emplace("shipping", kShippingCents);
  data.emplace("total", amounts.total);
  data.emplace("error_", tmpl::Value::borrowText(refusal.message));
  data.emplace("buyer", typedValues(form));
  data.emplace("faults", faultMessages(refusal));
  // The token is this function's own parameter and ends with the call, so it is moved into the
  // data.
  data.emplace("orderToken", tmpl::Value(std::move(token)));
  // Nothing to order: no product on sale (shown all zero), or no copy left.
  data.emplace("soldOut", product.ID == 0 || (product.Stock && *product.Stock < kMinCopies));
  return tmpl::Value(std::move(data));
}

// The order needs its Items loaded, since their number is the number of copies.
tmpl::Value receiptData(const orders::PreOrder& order, const orders::MolliePayment& paid,
                        std::string_view contactEmail) {
  const auto copies = static_cast<std::int64_t>(order.Items.size());
  // What was paid, not today's price: the payment's amount less shipping.
  const std::int64_t subtotal = paid.Amount - kShippingCents;
  tmpl::Map data;
  auto text = [&](const char* key, std::string value) { data.emplace(key, tmpl::Value(std::move(value))); };
  text("Number", orders::orderNumberText(order));
  text("Copies", std::to_string(copies));
  // A payment of 4248 for two copies leaves 3998, so 1999 each. The division drops any remainder,
  // so price times copies can fall short of the subtotal. Without items the price is shown as 0
  // instead of dividing by zero.
  text("PricePerCopy", dutchMoneyText(copies > 0 ? subtotal / copies : 0));
  text("Subtotal", dutchMoneyText(subtotal));
  text("Shipping", dutchMoneyText(kShippingCents));
  text("Total", dutchMoneyText(paid.Amount));
  text("Name", order.Name);
  text("Email", order.Email);
  text("Address", order.Address);
  text("Postcode", order.Postcode);
  text("City", order.City);
  text("ContactEmail", std::string(contactEmail));
  return tmpl::Value(std::move(data));
}

// Both order keys are set even when their text is empty, so a template has to test the content,
// not whether the key exists.
tmpl::Value failurePageData(Failure failure, std::string_view orderId, std::string_view orderNumber) {
  tmpl::Map data;
  data.emplace("reason", tmpl::Value::borrowText(reasonOf(failure)));
  data.emplace("orderID", tmpl::Value::borrowText(orderId));
  data.emplace("orderNumber", tmpl::Value::borrowText(orderNumber));
  return tmpl::Value(std::move(data));
}

}  // namespace preorder
