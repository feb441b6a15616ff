/*
 * Implements the shop's store operations on products, orders, items and payments. Each public
 * function borrows one session; those that change several rows do so inside one write transaction.
 * The stock and an order's reserved count move together: insertOrderWithItems and reserveAgain
 * take copies only while enough are left, and savePayment gives them back or takes them again
 * through settleCopies. The helpers that touch stock open no transaction and rely on their
 * caller's.
 */
#include "orders/statements.hpp"

#include "orders/operations.hpp"
#include "orders/related.hpp"
#include "orders/session.hpp"
#include "orders/tables.hpp"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <optional>

namespace orders {
namespace {

// The same id is written out in the statements of takeCopies, returnCopies and setStock, so a
// change here has to be made there too.
const Condition kShopProduct{"id = 2", {}, {}};

// The test holds exactly one question mark, to which the text is bound. orderBy, in contrast,
// becomes part of the SQL as it stands.
Condition textEquals(const char* test, std::string_view text, std::string orderBy = {}) {
  return {test, {std::string(text)}, std::move(orderBy)};
}

// One integer (or NULL) read by `sql`; nullopt when no row or a NULL comes back.
Result<std::optional<std::int64_t>> queryNumber(Session& session, std::string_view sql,
                                                const Values& values) {
  std::optional<std::int64_t> number;
  Status read = session.query(sql, values, [&](SQLite::Statement& row) -> Status {
    // An aggregate such as max() over no rows still returns one row, holding NULL; this leaves
    // number empty, just as no row at all does.
    if (!row.getColumn(0).isNull()) number = row.getColumn(0).getInt64();
    return {};
  });
  if (!read) return base::fail(read.error());
  return number;
}

// Takes `copies` off the stock of the product on sale while enough are left; an
// unlimited stock (NULL) stays unlimited. Inside the caller's transaction.
Result<Reservation> takeCopies(Session& session, std::int64_t copies) {
  // Check and subtraction are one statement. With a stock of 5, taking 3 matches the row and
  // leaves 2; with a stock of 2 no row matches and nothing changes. NULL minus a number is NULL,
  // so an unlimited stock matches and stays unlimited.
  Result<std::int64_t> taken = session.execute(
      "UPDATE \"products\" SET \"stock\" = \"stock\" - ? WHERE \"products\".\"deleted_at\" IS NULL "
      "AND \"id\" = 2 AND (\"stock\" IS NULL OR \"stock\" >= ?)",
      {copies, copies});
  if (!taken) return base::fail(taken.error());
  if (taken.value() > 0) return Reservation{};
  Result<std::optional<std::int64_t>> left = queryNumber(
      session, "SELECT \"stock\" FROM \"products\" WHERE \"products\".\"deleted_at\" IS NULL AND \"id\" = 2",
      {});
  if (!left) return base::fail(left.error());
  // An unlimited stock was granted above, so an empty result here means that the product row is
  // absent or marked deleted, and 0 are left. The lower bound hides a negative stock, which
  // returnCopies can produce.
  return Reservation{false, std::max<std::int64_t>(0, left.value().value_or(0))};
}

// Puts `copies` back on (or, negative, takes them off) the stock without a check.
Status returnCopies(Session& session, std::int64_t copies) {
  // A stock of 1 with copies at -3 becomes -2. An unlimited stock stays NULL, and a product that
  // is not there is no error.
  Result<std::int64_t> changed = session.execute(
      "UPDATE \"products\" SET \"stock\" = \"stock\" + ? WHERE \"products\".\"deleted_at\" IS NULL AND \"id\" = 2",
      {copies});
  if (!changed) return base::fail(changed.error());
  return {};
}

// The reserved count is what settleCopies later puts back on the stock, so it has to change in the
// same transaction as the stock itself.
Status setReserved(Session& session, const base::Uuid& orderId, std::int64_t copies) {
  Result<std::int64_t> changed = session.execute(
      "UPDATE \"pre_orders\" SET \"reserved\" = ? WHERE \"pre_orders\".\"deleted_at\" IS NULL AND \"id\" = ?",
      {copies, orderId});
  if (!changed) return base::fail(changed.error());
  return {};
}

// An order has one items row per copy, as insertOrderWithItems writes them, so counting the rows
// gives the copies.
Result<std::int64_t> copiesOf(Session& session, const base::Uuid& orderId) {
  Result<std::optional<std::int64_t>> count = queryNumber(
      session, "SELECT count(*) FROM \"items\" WHERE \"items\".\"deleted_at\" IS NULL AND \"pre_order_id\" = ?",
      {orderId});
  if (!count) return base::fail(count.error());
  return count.value().value_or(0);
}

// The stored order's Number and Reserved as they are now, so that a save of an
// order loaded earlier writes them back unchanged.
Status refreshStockFields(Session& session, PreOrder& order) {
  // When the order is not found no row arrives: the call still succeeds and both fields keep the
  // values they had.
  return session.query(
      "SELECT \"number\", \"reserved\" FROM \"pre_orders\" WHERE \"pre_orders\".\"deleted_at\" IS NULL "
      "AND \"id\" = ?",
      {order.ID}, [&](SQLite::Statement& row) -> Status {
        order.Number = row.getColumn(0).getInt64();
        order.Reserved = row.getColumn(1).getInt64();
        return {};
      });
}

// After a payment of the order changed: release its copies when its newest
// payment ended unpaid, take them again when a payment became paid after all.
// `changed.PreOrder` holds the order's stock fields as refreshed in this
// transaction when it was found; else they are read here.
Status settleCopies(Session& session, const MolliePayment& changed) {
  // A payment without an order holds no copies.
  if (changed.PreOrderID.isNil()) return {};
  PreOrder order;
  order.ID = changed.PreOrderID;
  if (changed.PreOrder.ID == changed.PreOrderID) {
    order.Reserved = changed.PreOrder.Reserved;
  } else if (Status read = refreshStockFields(session, order); !read) {
    return read;
  }
  std::string newest;
  // Runs after savePayment has updated the row, so it sees the new status. The id settles which of
  // two payments created at the same time is the newer.
  Status read = session.query(
      "SELECT \"status\" FROM \"mollie_payments\" WHERE \"mollie_payments\".\"deleted_at\" IS NULL "
      "AND \"pre_order_id\" = ? ORDER BY created_at desc, \"id\" desc LIMIT 1",
      {order.ID}, [&](SQLite::Statement& row) -> Status {
        newest = row.getColumn(0).getString();
        return {};
      });
  if (!read) return read;
  // With 2 reserved and the newest payment expired, a stock of 4 becomes 6 and the reserved count
  // 0. That zero keeps a later call from giving the copies back twice. An older payment that
  // expires while a newer one is still open releases nothing.
  if (order.Reserved > 0 && releasesCopies(newest)) {
    if (Status back = returnCopies(session, order.Reserved); !back) return back;
    return setReserved(session, order.ID, 0);
  }
  // The copies were released earlier, but the buyer has paid after all. They are taken without
  // asking whether enough are left, so the stock may fall below zero.
  if (order.Reserved == 0 && changed.Status == kPaidStatus) {
    Result<std::int64_t> copies = copiesOf(session, order.ID);
    if (!copies) return base::fail(copies.error());
    if (Status taken = returnCopies(session, -copies.value()); !taken) return taken;
    return setReserved(session, order.ID, copies.value());
  }
  return {};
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
    Product product;
    if (Status loaded = loadInto(session, productsTable(), product, kShopProduct); !loaded) {
      return base::fail(loaded.error());
    }
    return product;
  });
}

// An empty `copies` is stored as NULL, which takeCopies treats as unlimited.
Status setStock(Store& store, std::optional<std::int64_t> copies, Where where) {
  return withSession(store, where, [&](Session& session) -> Status {
    Result<std::int64_t> changed = session.execute(
        "UPDATE \"products\" SET \"stock\" = ? WHERE \"products\".\"deleted_at\" IS NULL AND \"id\" = 2",
        {toValue(copies)});
    if (!changed) return base::fail(changed.error());
    // SQLite counts matched rows, so storing the value already there still gives 1; 0 means the
    // product row is absent or marked deleted.
    if (changed.value() == 0) return notFound();
    return {};
  });
}

// Stores the order as given: unlike insertOrderWithItems it takes no stock and assigns no number.
Status insertPreOrder(Store& store, PreOrder& order, Where where) {
  return withSession(store, where, [&](Session& session) {
    return insertRecord(session, preOrdersTable(), order);
  });
}

Status insertItem(Store& store, Item& item, Where where) {
  return withSession(store, where,
                     [&](Session& session) { return insertRecord(session, itemsTable(), item); });
}

// Any other status keeps the copies reserved, and so does the empty text that settleCopies passes
// when it finds no payment.
bool releasesCopies(std::string_view status) {
  return status == "expired" || status == "canceled" || status == "failed";
}

Result<Reservation> insertOrderWithItems(Store& store, PreOrder& order, std::int64_t copies,
                                         Where where) {
  return withSession(store, where, [&](Session& session) -> Result<Reservation> {
    Reservation reservation;
    Status stored = session.writeTransaction([&]() -> Status {
      // Stock comes first, so a refusal ends the transaction before a number is drawn or a row
      // written.
      Result<Reservation> taken = takeCopies(session, copies);
      if (!taken) return base::fail(taken.error());
      reservation = taken.value();
      // Refused: nothing to roll back, nothing written.
      if (!reservation.granted) return {};
      // Numbers of orders marked deleted stay taken, so a number is never given twice.
      Result<std::optional<std::int64_t>> last =
          queryNumber(session, "SELECT max(\"number\") FROM \"pre_orders\"", {});
      if (!last) return base::fail(last.error());
      // A highest number of 41 gives 42, and an empty table gives 1. Reading the maximum and
      // inserting the order under one write lock keeps two simultaneous orders from getting the
      // same number.
      order.Number = last.value().value_or(0) + 1;
      // Set before the insert, so the stored row records exactly what takeCopies took off the
      // stock.
      order.Reserved = copies;
      if (Status stored = insertInTransaction(session, preOrdersTable(), order); !stored) return stored;
      for (std::int64_t i = 0; i < copies; ++i) {
        // The order row is stored before its items, which refer to it by ID.
        Item item;
        item.ProductID = kShopProductId;
        item.PreOrderID = order.ID;
        if (Status stored = insertInTransaction(session, itemsTable(), item); !stored) return stored;
      }
      return {};
    });
    // The rollback covers the database only: after an error `order` may still carry the Number and
    // Reserved set above.
    if (!stored) return base::fail(stored.error());
    return reservation;
  });
}

// For another payment attempt on an order whose copies may have been released. The count is read
// afresh inside the transaction, since the caller's order may have been loaded before settleCopies
// changed it.
Result<Reservation> reserveAgain(Store& store, PreOrder& order, Where where) {
  return withSession(store, where, [&](Session& session) -> Result<Reservation> {
    Reservation reservation;
    Status done = session.writeTransaction([&]() -> Status {
      if (Status read = refreshStockFields(session, order); !read) return read;
      // The copies are still held, so the reservation counts as granted and the stock is left
      // alone; calling this twice does not take them twice.
      if (order.Reserved > 0) return {};
      Result<std::int64_t> copies = copiesOf(session, order.ID);
      if (!copies) return base::fail(copies.error());
      Result<Reservation> taken = takeCopies(session, copies.value());
      if (!taken) return base::fail(taken.error());
      reservation = taken.value();
      // Refused: the order stays at 0 reserved, and the caller learns from the reservation how
      // many are left.
      if (!reservation.granted) return {};
      order.Reserved = copies.value();
      return setReserved(session, order.ID, copies.value());
    });
    if (!done) return base::fail(done.error());
    return reservation;
  });
}

// Calling this again with the same MolliePaymentID does not add a second row. The look-up and the
// insert share one write transaction, so two callers cannot both find the payment absent and both
// insert it.
Status insertPayment(Store& store, MolliePayment& payment, Where where) {
  return withSession(store, where, [&](Session& session) {
    return session.writeTransaction([&]() -> Status {
      Result<std::optional<std::int64_t>> stored = queryNumber(
          session,
          "SELECT \"id\" FROM \"mollie_payments\" WHERE \"mollie_payments\".\"deleted_at\" IS NULL "
          "AND \"mollie_payment_id\" = ? LIMIT 1",
          {payment.MolliePaymentID});
      if (!stored) return base::fail(stored.error());
      if (stored.value()) {
        // Only the ID is taken over: the stored row is not updated, and the other fields of
        // `payment` stay as the caller set them.
        payment.ID = static_cast<std::uint64_t>(*stored.value());
        return {};
      }
      return insertInTransaction(session, molliePaymentsTable(), payment);
    });
  });
}

Status loadOrderWithItems(Store& store, PreOrder& order, Where where) {
  // Without a key the load would read every order into this one.
  if (order.ID.isNil()) return notFound();
  return withSession(store, where, [&](Session& session) {
    // The order's own ID selects the row, so the condition can stay empty.
    if (Status loaded = loadInto(session, preOrdersTable(), order, Condition{}); !loaded) return loaded;
    return loadItemsOf(session, {&order});
  });
}

// The id is bound as text and compared as it is, so a string that is no UUID simply matches no
// row.
Result<PreOrder> findOrderWithItems(Store& store, std::string_view orderId, Where where) {
  return withSession(store, where, [&](Session& session) -> Result<PreOrder> {
    PreOrder order;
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
    // If the order is not found, PreOrder stays empty and savePayment later skips the order's
    // part.
    if (loaded) loaded = loadPreOrderOf(session, {&payment});
    if (!loaded) return base::fail(loaded.error());
    return payment;
  });
}

// `loadedStatus` is the status the caller saw when loading the payment, and the update applies
// only while the row still has it. If two callers both loaded "open" and the first stores "paid",
// the second matches no row, and its whole transaction is undone, including the saved order. So a
// change of status is settled once and its mail is owed once.
Status savePayment(Store& store, MolliePayment& payment, std::string_view loadedStatus,
                   ConfirmationMail* owed, Where where) {
  return withSession(store, where, [&](Session& session) {
    return session.writeTransaction([&]() -> Status {
      if (!payment.PreOrder.ID.isNil()) {
        // Saving writes the whole order row; without this refresh, stock fields loaded earlier
        // would overwrite what another transaction has stored since.
        if (Status read = refreshStockFields(session, payment.PreOrder); !read) return read;
        if (Status saved = saveRow(session, preOrdersTable(), payment.PreOrder); !saved) return saved;
        payment.PreOrderID = payment.PreOrder.ID;
      }
      Result<std::int64_t> rows = updateRowWhile(session, molliePaymentsTable(), payment,
                                                 textEquals("status = ?", loadedStatus));
      if (!rows) return base::fail(rows.error());
      // Another caller changed the row first (or it is marked deleted): roll back.
      if (rows.value() == 0) return notFound();
      // Has to follow both saves: it reads the newest status from the table, and the reserved
      // count it writes would be overwritten by a later save of the order.
      if (Status settled = settleCopies(session, payment); !settled) return settled;
      if (owed == nullptr) return {};
      // The mail is tied to the payment here, so the caller need not set PaymentID. Being in the
      // same transaction, it exists only if the new status was stored.
      owed->PaymentID = payment.ID;
      return insertInTransaction(session, confirmationMailsTable(), *owed);
    });
  });
}

// The order id is compared as text, and the payments come without their PreOrder filled in.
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

}  // namespace orders
