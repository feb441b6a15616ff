/*
 * Records shipments and erases buyers' data, each function in a session of its own. A shipment and
 * the mail announcing it are written together or not at all. Erasing takes two calls:
 * ordersToForget picks the ids of orders that still hold buyer data, and forgetBuyers blanks those
 * columns and cancels the unsent mails. Blanked orders no longer pass the first call's test, so a
 * repeated run does not pick them again.
 */
#include "orders/shipments.hpp"

#include "orders/internal/sql_text.hpp"
#include "orders/operations.hpp"
#include "orders/session.hpp"
#include "orders/tables.hpp"

namespace orders {
namespace {

// The buyer's columns of pre_orders, emptied when the buyer is forgotten.
constexpr char kEraseBuyer[] =
    "UPDATE \"pre_orders\" SET \"name\" = '', \"email\" = '', \"address\" = '', \"postcode\" = '', "
    "\"city\" = '', \"updated_at\" = ? WHERE \"id\" IN ";
// A mail owed to a forgotten buyer could not be addressed: it is given up.
constexpr char kGiveUpMails[] =
    "UPDATE \"confirmation_mails\" SET \"due_at\" = NULL, \"updated_at\" = ? WHERE \"sent_at\" IS NULL AND "
    "\"payment_id\" IN (SELECT \"id\" FROM \"mollie_payments\" WHERE \"pre_order_id\" IN ";
// Lists the same five columns that kEraseBuyer blanks; a column added to one belongs in the other.
// The outer parentheses keep the OR chain together when ordersToForget appends AND tests.
constexpr char kStillKept[] = "(\"name\" <> '' OR \"email\" <> '' OR \"address\" <> '' OR \"postcode\" <> '' OR \"city\" <> '')";

Values orderIds(const std::vector<base::Uuid>& orders) {
  Values ids;
  for (const base::Uuid& order : orders) ids.push_back(toValue(order));
  return ids;
}

}  // namespace

Result<std::optional<Shipment>> findShipment(Store& store, const base::Uuid& orderId, Where where) {
  return withSession(store, where, [&](Session& session) -> Result<std::optional<Shipment>> {
    std::vector<Shipment> found;
    Status loaded = loadList(session, shipmentsTable(), found, {"pre_order_id = ?", {toValue(orderId)}, "id"});
    if (!loaded) return base::fail(loaded.error());
    // A list load is used because an order without a shipment is a normal answer here, not an
    // error. Should there be several, the one with the lowest id is returned.
    if (found.empty()) return std::optional<Shipment>();
    return std::optional<Shipment>(std::move(found.front()));
  });
}

Result<std::vector<Shipment>> loadShipments(Store& store, Where where) {
  return withSession(store, where, [](Session& session) -> Result<std::vector<Shipment>> {
    std::vector<Shipment> shipments;
    Status loaded = loadList(session, shipmentsTable(), shipments, {"", {}, "id"});
    if (!loaded) return base::fail(loaded.error());
    return shipments;
  });
}

Result<Shipment> recordShipment(Store& store, const base::Uuid& orderId, std::string trackCode,
                                std::uint64_t paymentId, Where where) {
  return withSession(store, where, [&](Session& session) -> Result<Shipment> {
    Shipment shipment;
    shipment.PreOrderID = orderId;
    shipment.TrackCode = std::move(trackCode);
    // If the mail cannot be stored, the shipment is rolled back with it, so no order counts as
    // shipped without its buyer being owed the mail.
    Status stored = session.writeTransaction([&]() -> Status {
      if (Status inserted = insertInTransaction(session, shipmentsTable(), shipment); !inserted) return inserted;
      ConfirmationMail mail;
      mail.PaymentID = paymentId;
      mail.DueAt = session.now();
      mail.Kind = kShippedKind;
      return insertInTransaction(session, confirmationMailsTable(), mail);
    });
    if (!stored) return base::fail(stored.error());
    return shipment;
  });
}

Result<std::vector<base::Uuid>> ordersToForget(Store& store, const BuyerSelection& selection, Where where) {
  return withSession(store, where, [&](Session& session) -> Result<std::vector<base::Uuid>> {
    // Each filter that is set narrows the selection further; with neither, every order still
    // holding buyer data matches. Values are pushed in the order their question marks are
    // appended: with both filters the date is first and the e-mail second.
    Condition condition{std::string(kStillKept), {}, "rowid"};
    if (selection.shippedBefore) {
      condition.text += " AND \"id\" IN (SELECT \"pre_order_id\" FROM \"shipments\" WHERE \"created_at\" < ?)";
      condition.values.push_back(toValue(*selection.shippedBefore));
    }
    if (!selection.email.empty()) {
      condition.text += " AND lower(\"email\") = lower(?)";
      condition.values.push_back(toValue(selection.email));
    }
    std::vector<PreOrder> orders;
    Status loaded = loadList(session, preOrdersTable(), orders, condition);
    if (!loaded) return base::fail(loaded.error());
    std::vector<base::Uuid> ids;
    for (const PreOrder& order : orders) ids.push_back(order.ID);
    return ids;
  });
}

Result<std::int64_t> forgetBuyers(Store& store, const std::vector<base::Uuid>& orders, Where where) {
  // Without ids there is nothing to change, so no connection is borrowed and no transaction
  // opened.
  if (orders.empty()) return std::int64_t{0};
  return withSession(store, where, [&](Session& session) -> Result<std::int64_t> {
    std::string in = "(";
    in += placeholders(orders.size());
    in += ')';
    std::int64_t changed = 0;
    Status stored = session.writeTransaction([&]() -> Status {
      Values values = orderIds(orders);
      // Both statements have the time as their first parameter and the ids after it, so they share
      // one list. Two orders give "(?,?)" and the values now, id1, id2.
      values.insert(values.begin(), toValue(session.now()));
      Result<std::int64_t> erased = session.execute(kEraseBuyer + in, values);
      if (!erased) return base::fail(erased.error());
      // Only the orders are counted, not the mails. An id given twice counts once, and an order
      // blanked earlier counts again, since SQLite counts matched rows whether or not their
      // contents differ.
      changed = erased.value();
      // The extra parenthesis closes the subselect that kGiveUpMails opens.
      Result<std::int64_t> givenUp = session.execute(kGiveUpMails + in + ")", values);
      if (!givenUp) return base::fail(givenUp.error());
      return {};
    });
    if (!stored) return base::fail(stored.error());
    return changed;
  });
}

}  // namespace orders
