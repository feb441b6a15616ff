/*
 * Carries out the shop's reads and writes, each on one borrowed connection through withSession.
 * Reads use the generic loads and, where asked for, attach related records; writes use the insert
 * and save rules, grouping rows that must stand or fall together in one transaction. A
 * single-record load reports "record not found" when nothing matches, while a list load succeeds
 * with an empty list.
 */
#include "db/shop.hpp"

#include "db/operations.hpp"
#include "db/related.hpp"
#include "db/session.hpp"
#include "db/tables.hpp"

namespace db {
namespace {

const Condition kShopProduct{"id = 2", {}, {}};

// test must hold exactly one placeholder; text is bound to it rather than put into the SQL.
Condition textEquals(const char* test, std::string_view text, std::string orderBy = {}) {
  return {test, {std::string(text)}, std::move(orderBy)};
}

}  // namespace

Result<std::vector<Product>> loadProductsForSale(Store& store, Where where) {
  return withSession(store, where, [](Session& session) -> Result<std::vector<Product>> {
    std::vector<Product> products;
    if (Status loaded = loadList(session, productsTable(), products, kShopProduct); !loaded) {
      return base::fail(loaded.error());
    }
    return products;
  });
}

Result<Product> loadProductForSale(Store& store, Where where) {
  return withSession(store, where, [](Session& session) -> Result<Product> {
    // The zero ID leaves the key out of the query, so the condition alone picks the row.
    Product product;
    if (Status loaded = loadInto(session, productsTable(), product, kShopProduct); !loaded) {
      return base::fail(loaded.error());
    }
    return product;
  });
}

Status insertPreOrder(Store& store, PreOrder& order, Where where) {
  return withSession(store, where, [&](Session& session) {
    return insertRecord(session, preOrdersTable(), order);
  });
}

Status insertItem(Store& store, Item& item, Where where) {
  return withSession(store, where,
                     [&](Session& session) { return insertRecord(session, itemsTable(), item); });
}

Status insertOrderWithItems(Store& store, PreOrder& order, std::int64_t copies, Where where) {
  return withSession(store, where, [&](Session& session) {
    return session.writeTransaction([&]() -> Status {
      // The order goes first: its insert hook gives it the id that the items copy. insertRecord
      // would not do here, as it begins a transaction of its own inside this one.
      if (Status stored = insertInTransaction(session, preOrdersTable(), order); !stored) return stored;
      // Three copies make three item rows; with zero or fewer the order is stored without items.
      for (std::int64_t i = 0; i < copies; ++i) {
        Item item;
        item.ProductID = kShopProductId;
        item.PreOrderID = order.ID;
        if (Status stored = insertInTransaction(session, itemsTable(), item); !stored) return stored;
      }
      return {};
    });
  });
}

Status insertPayment(Store& store, MolliePayment& payment, Where where) {
  return withSession(store, where, [&](Session& session) {
    return insertRecord(session, molliePaymentsTable(), payment);
  });
}

Status loadOrderWithItems(Store& store, PreOrder& order, Where where) {
  // Without a key the load would read every order into this one.
  if (order.ID.isNil()) return notFound();
  return withSession(store, where, [&](Session& session) {
    if (Status loaded = loadInto(session, preOrdersTable(), order, Condition{}); !loaded) return loaded;
    return loadItemsOf(session, {&order});
  });
}

Result<PreOrder> findOrderWithItems(Store& store, std::string_view orderId, Where where) {
  return withSession(store, where, [&](Session& session) -> Result<PreOrder> {
    PreOrder order;
    // order.ID is still nil, so only the condition selects; the id is bound as the text given, and
    // text that is no valid id simply finds nothing.
    Status loaded = loadInto(session, preOrdersTable(), order, textEquals("id = ?", orderId));
    if (loaded) loaded = loadItemsOf(session, {&order});
    if (!loaded) return base::fail(loaded.error());
    return order;
  });
}

Result<MolliePayment> findPaymentWithOrder(Store& store, std::string_view molliePaymentId,
                                           Where where) {
  return withSession(store, where, [&](Session& session) -> Result<MolliePayment> {
    MolliePayment payment;
    Status loaded = loadInto(session, molliePaymentsTable(), payment,
                             textEquals("mollie_payment_id = ?", molliePaymentId));
    // A payment whose order is not found is still returned, with PreOrder left empty.
    if (loaded) loaded = loadPreOrderOf(session, {&payment});
    if (!loaded) return base::fail(loaded.error());
    return payment;
  });
}

// Stores the payment only while its row still has loadedStatus, the status the caller read;
// payment.Status already holds the new one. Suppose two callers both read "open": the first writes
// "paid", the second then matches no row and gets "record not found", so only the first records a
// mail. Order, payment and mail share one transaction, so the second caller's order changes are
// undone too.
Status savePayment(Store& store, MolliePayment& payment, std::string_view loadedStatus,
                   ConfirmationMail* owed, Where where) {
  return withSession(store, where, [&](Session& session) {
    return session.writeTransaction([&]() -> Status {
      // A payment loaded without its order has a nil id here; saving that empty order would try to
      // insert a stray row.
      if (!payment.PreOrder.ID.isNil()) {
        if (Status saved = saveRow(session, preOrdersTable(), payment.PreOrder); !saved) return saved;
        payment.PreOrderID = payment.PreOrder.ID;
      }
      Result<std::int64_t> rows = updateRowWhile(session, molliePaymentsTable(), payment,
                                                 textEquals("status = ?", loadedStatus));
      if (!rows) return base::fail(rows.error());
      // Another caller changed the row first (or it is marked deleted): roll back.
      if (rows.value() == 0) return notFound();
      if (owed == nullptr) return {};
      // Only the link to the payment is set here; the due time comes from the caller.
      owed->PaymentID = payment.ID;
      return insertInTransaction(session, confirmationMailsTable(), *owed);
    });
  });
}

Result<std::vector<MolliePayment>> loadPaymentsNewestFirst(Store& store, std::string_view orderId,
                                                           Where where) {
  return withSession(store, where, [&](Session& session) -> Result<std::vector<MolliePayment>> {
    std::vector<MolliePayment> payments;
    Status loaded = loadList(session, molliePaymentsTable(), payments,
                             textEquals("pre_order_id = ?", orderId, "created_at desc"));
    if (!loaded) return base::fail(loaded.error());
    return payments;
  });
}

}  // namespace db
