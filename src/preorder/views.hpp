/*
 * Tells the template engine which names each stored record answers to and how each value is
 * obtained. Every tmpl::Reflect specialisation pairs a type name with a describe function that
 * fills the builder. Products, items and payments first go through describeModel for their common
 * columns, while orders spell theirs out because their id is text. Members that need no conversion
 * are given as member pointers, the others as lambdas.
 */
#pragma once
// What the shop's templates see of the stored records: every field by its name.
// Order ids print as their 36-character text, date-times as
// "2026-12-20 05:20:23 +0100" in their own zone, a missing DeletedAt as nil, a
// PreOrder's Number as its short text ("SM-2026-0042"), a Stock without limit as nil.
#include "orders/order_number.hpp"
#include "orders/records.hpp"
#include "tmpl/reflect.hpp"

namespace preorder::detail {

// Checks for an absent time before reading it, so describe functions can pass DeletedAt on without
// a test of their own.
inline tmpl::Value optionalTime(const std::optional<orders::DateTime>& t) {
  return t ? tmpl::Value(t->displayText()) : tmpl::Value();
}

// Works for a record type whose ID converts to std::int64_t and whose times offer displayText().
// An order does not fit, as its ID has to be turned into text.
template <class R>
void describeModel(tmpl::RecordBuilder<R>& r) {
  r.field("ID", [](const R& m) { return static_cast<std::int64_t>(m.ID); })
      .field("CreatedAt", [](const R& m) { return m.CreatedAt.displayText(); })
      .field("UpdatedAt", [](const R& m) { return m.UpdatedAt.displayText(); })
      .field("DeletedAt", [](const R& m) { return optionalTime(m.DeletedAt); });
}

}  // namespace preorder::detail

// Stands outside the preorder namespaces because a specialisation must be declared in a scope that
// encloses its template. It must also be seen before Reflect is first used for the type.
template <>
struct tmpl::Reflect<orders::Product> {
  static constexpr std::string_view kName = "Product";
  static void describe(tmpl::RecordBuilder<orders::Product>& r) {
    preorder::detail::describeModel(r);
    r.field("Name", &orders::Product::Name)
        .field("Image", &orders::Product::Image)
        .field("Description", &orders::Product::Description)
        .field("Price", &orders::Product::Price)
        .field("Stock", [](const orders::Product& p) {
          // A stock of 0 is a present value and stays the number 0, so a template can tell "none
          // left" from "no limit".
          return p.Stock ? tmpl::Value(*p.Stock) : tmpl::Value();
        });
  }
};

template <>
struct tmpl::Reflect<orders::PreOrder> {
  static constexpr std::string_view kName = "PreOrder";
  static void describe(tmpl::RecordBuilder<orders::PreOrder>& r) {
    // The first four fields carry the same names as in describeModel, so a change to the common
    // columns there has to be repeated here.
    r.field("ID", [](const orders::PreOrder& o) { return o.ID.text(); })
        .field("CreatedAt", [](const orders::PreOrder& o) { return o.CreatedAt.displayText(); })
        .field("UpdatedAt", [](const orders::PreOrder& o) { return o.UpdatedAt.displayText(); })
        .field("DeletedAt",
               [](const orders::PreOrder& o) { return preorder::detail::optionalTime(o.DeletedAt); })
        .field("Name", &orders::PreOrder::Name)
        .field("Email", &orders::PreOrder::Email)
        .field("Items", &orders::PreOrder::Items)
        .field("Address", &orders::PreOrder::Address)
        .field("Postcode", &orders::PreOrder::Postcode)
        .field("City", &orders::PreOrder::City)
        .field("Status", &orders::PreOrder::Status)
        .field("Number", [](const orders::PreOrder& o) { return orders::orderNumberText(o); })
        .field("Reserved", &orders::PreOrder::Reserved)
        .field("MolliePayments", &orders::PreOrder::MolliePayments);
  }
};

template <>
struct tmpl::Reflect<orders::Item> {
  static constexpr std::string_view kName = "Item";
  static void describe(tmpl::RecordBuilder<orders::Item>& r) {
    preorder::detail::describeModel(r);
    // Each foreign key takes the form of the ID it refers to: a number for the product, text for
    // the order.
    r.field("ProductID", [](const orders::Item& i) { return static_cast<std::int64_t>(i.ProductID); })
        .field("Product", &orders::Item::Product)
        .field("PreOrderID", [](const orders::Item& i) { return i.PreOrderID.text(); })
        .field("PreOrder", &orders::Item::PreOrder);
  }
};

template <>
struct tmpl::Reflect<orders::MolliePayment> {
  static constexpr std::string_view kName = "MolliePayment";
  static void describe(tmpl::RecordBuilder<orders::MolliePayment>& r) {
    preorder::detail::describeModel(r);
    // The provider's id gets a name of its own, because "ID" is already the record's number from
    // describeModel.
    r.field("MolliePaymentID", &orders::MolliePayment::MolliePaymentID)
        .field("Amount", &orders::MolliePayment::Amount)
        .field("Status", &orders::MolliePayment::Status)
        .field("PreOrderID", [](const orders::MolliePayment& p) { return p.PreOrderID.text(); })
        .field("PreOrder", &orders::MolliePayment::PreOrder);
  }
};
