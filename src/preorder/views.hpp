#pragma once
// What the shop's templates see of the stored records: every field by its name.
// Order ids print as their 36-character text, date-times as
// "2026-12-20 05:20:23 +0100" in their own zone, a missing DeletedAt as nil, a
// PreOrder's Number as its short text ("SM-2026-0042"), a Stock without limit as nil.
#include "db/order_number.hpp"
#include "db/records.hpp"
#include "tmpl/reflect.hpp"

namespace preorder::detail {

inline tmpl::Value optionalTime(const std::optional<db::DateTime>& t) {
  return t ? tmpl::Value(t->displayText()) : tmpl::Value();
}

template <class R>
void describeModel(tmpl::RecordBuilder<R>& r) {
  r.field("ID", [](const R& m) { return static_cast<std::int64_t>(m.ID); })
      .field("CreatedAt", [](const R& m) { return m.CreatedAt.displayText(); })
      .field("UpdatedAt", [](const R& m) { return m.UpdatedAt.displayText(); })
      .field("DeletedAt", [](const R& m) { return optionalTime(m.DeletedAt); });
}

}  // namespace preorder::detail

template <>
struct tmpl::Reflect<db::Product> {
  static constexpr std::string_view kName = "Product";
  static void describe(tmpl::RecordBuilder<db::Product>& r) {
    preorder::detail::describeModel(r);
    r.field("Name", &db::Product::Name)
        .field("Image", &db::Product::Image)
        .field("Description", &db::Product::Description)
        .field("Price", &db::Product::Price)
        .field("Stock", [](const db::Product& p) {
          return p.Stock ? tmpl::Value(*p.Stock) : tmpl::Value();
        });
  }
};

template <>
struct tmpl::Reflect<db::PreOrder> {
  static constexpr std::string_view kName = "PreOrder";
  static void describe(tmpl::RecordBuilder<db::PreOrder>& r) {
    r.field("ID", [](const db::PreOrder& o) { return o.ID.text(); })
        .field("CreatedAt", [](const db::PreOrder& o) { return o.CreatedAt.displayText(); })
        .field("UpdatedAt", [](const db::PreOrder& o) { return o.UpdatedAt.displayText(); })
        .field("DeletedAt",
               [](const db::PreOrder& o) { return preorder::detail::optionalTime(o.DeletedAt); })
        .field("Name", &db::PreOrder::Name)
        .field("Email", &db::PreOrder::Email)
        .field("Items", &db::PreOrder::Items)
        .field("Address", &db::PreOrder::Address)
        .field("Postcode", &db::PreOrder::Postcode)
        .field("City", &db::PreOrder::City)
        .field("Status", &db::PreOrder::Status)
        .field("Number", [](const db::PreOrder& o) { return db::orderNumberText(o); })
        .field("Reserved", &db::PreOrder::Reserved)
        .field("MolliePayments", &db::PreOrder::MolliePayments);
  }
};

template <>
struct tmpl::Reflect<db::Item> {
  static constexpr std::string_view kName = "Item";
  static void describe(tmpl::RecordBuilder<db::Item>& r) {
    preorder::detail::describeModel(r);
    r.field("ProductID", [](const db::Item& i) { return static_cast<std::int64_t>(i.ProductID); })
        .field("Product", &db::Item::Product)
        .field("PreOrderID", [](const db::Item& i) { return i.PreOrderID.text(); })
        .field("PreOrder", &db::Item::PreOrder);
  }
};

template <>
struct tmpl::Reflect<db::MolliePayment> {
  static constexpr std::string_view kName = "MolliePayment";
  static void describe(tmpl::RecordBuilder<db::MolliePayment>& r) {
    preorder::detail::describeModel(r);
    r.field("MolliePaymentID", &db::MolliePayment::MolliePaymentID)
        .field("Amount", &db::MolliePayment::Amount)
        .field("Status", &db::MolliePayment::Status)
        .field("PreOrderID", [](const db::MolliePayment& p) { return p.PreOrderID.text(); })
        .field("PreOrder", &db::MolliePayment::PreOrder);
  }
};
