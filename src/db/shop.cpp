#include "db/shop.hpp"

#include "db/operations.hpp"
#include "db/related.hpp"
#include "db/session.hpp"
#include "db/tables.hpp"

namespace db {
namespace {

const Condition kShopProduct{"id = 2", {}, {}};

Condition textEquals(const char* test, std::string_view text, std::string orderBy = {}) {
  return {test, {std::string(text)}, std::move(orderBy)};
}

}  // namespace

Result<std::vector<Product>> loadProductsForSale(Store& store, Where where) {
  return withSession(store, where, [](Session& session) {
    Result<std::vector<Product>> out;
    out.error = loadList(session, productsTable(), out.value, kShopProduct);
    return out;
  });
}

Result<Product> loadProductForSale(Store& store, Where where) {
  return withSession(store, where, [](Session& session) {
    Result<Product> out;
    out.error = loadInto(session, productsTable(), out.value, kShopProduct);
    return out;
  });
}

Error insertPreOrder(Store& store, PreOrder& order, Where where) {
  return withSession(store, where, [&](Session& session) {
    return insertRecord(session, preOrdersTable(), order);
  });
}

Error insertItem(Store& store, Item& item, Where where) {
  return withSession(store, where,
                     [&](Session& session) { return insertRecord(session, itemsTable(), item); });
}

Error insertOrderWithItems(Store& store, PreOrder& order, std::int64_t copies, Where where) {
  return withSession(store, where, [&](Session& session) {
    return session.writeTransaction([&]() -> Error {
      if (auto error = insertInTransaction(session, preOrdersTable(), order)) return error;
      for (std::int64_t i = 0; i < copies; ++i) {
        Item item;
        item.ProductID = kShopProductId;
        item.PreOrderID = order.ID;
        if (auto error = insertInTransaction(session, itemsTable(), item)) return error;
      }
      return Error();
    });
  });
}

Error insertPayment(Store& store, MolliePayment& payment, Where where) {
  return withSession(store, where, [&](Session& session) {
    return insertRecord(session, molliePaymentsTable(), payment);
  });
}

Error loadOrderWithItems(Store& store, PreOrder& order, Where where) {
  // Without a key the load would read every order into this one.
  if (order.ID.isNil()) return Error::recordNotFound();
  return withSession(store, where, [&](Session& session) {
    if (auto error = loadInto(session, preOrdersTable(), order, Condition{})) return error;
    return loadItemsOf(session, {&order});
  });
}

Result<PreOrder> findOrderWithItems(Store& store, std::string_view orderId, Where where) {
  return withSession(store, where, [&](Session& session) {
    Result<PreOrder> out;
    out.error = loadInto(session, preOrdersTable(), out.value, textEquals("id = ?", orderId));
    if (!out.error) out.error = loadItemsOf(session, {&out.value});
    return out;
  });
}

Result<MolliePayment> findPaymentWithOrder(Store& store, std::string_view molliePaymentId,
                                           Where where) {
  return withSession(store, where, [&](Session& session) {
    Result<MolliePayment> out;
    out.error = loadInto(session, molliePaymentsTable(), out.value,
                         textEquals("mollie_payment_id = ?", molliePaymentId));
    if (!out.error) out.error = loadPreOrderOf(session, {&out.value});
    return out;
  });
}

Error savePayment(Store& store, MolliePayment& payment, std::string_view loadedStatus,
                  ConfirmationMail* owed, Where where) {
  return withSession(store, where, [&](Session& session) {
    return session.writeTransaction([&]() -> Error {
      if (!payment.PreOrder.ID.isNil()) {
        if (auto error = saveRow(session, preOrdersTable(), payment.PreOrder)) return error;
        payment.PreOrderID = payment.PreOrder.ID;
      }
      auto [rows, error] = updateRowWhile(session, molliePaymentsTable(), payment,
                                          textEquals("status = ?", loadedStatus));
      if (error) return error;
      // Another caller changed the row first (or it is marked deleted): roll back.
      if (rows == 0) return Error::recordNotFound();
      if (owed == nullptr) return Error();
      owed->PaymentID = payment.ID;
      return insertInTransaction(session, confirmationMailsTable(), *owed);
    });
  });
}

Result<std::vector<MolliePayment>> loadPaymentsNewestFirst(Store& store, std::string_view orderId,
                                                           Where where) {
  return withSession(store, where, [&](Session& session) {
    Result<std::vector<MolliePayment>> out;
    out.error = loadList(session, molliePaymentsTable(), out.value,
                         textEquals("pre_order_id = ?", orderId, "created_at desc"));
    return out;
  });
}

}  // namespace db
