/*
 * Describes the shop's tables as data: each accessor builds its Table once and then keeps
 * returning the same object. Tables whose key SQLite assigns go through modelTable, which puts the
 * shared header columns ahead of their own; pre_orders is spelled out because its key comes from
 * the record. shopSchemas reduces the descriptions to what the migration needs.
 */
#include "orders/tables.hpp"

namespace orders {
namespace {

// The schemas hold these texts as string_views, so they need static storage. This one declares the
// primary key within the column type, which matches schema() reporting keyInColumnType as true
// when assignRowId is set.
constexpr char kAutoKey[] = "integer primary key autoincrement";
constexpr char kDateTime[] = "datetime";
constexpr char kText[] = "varchar(255)";
constexpr char kInteger[] = "integer";
constexpr char kOrderIdReference[] = "blob";
// Has no key clause: pre_orders leaves assignRowId null, so its schema asks for a table-level
// PRIMARY KEY instead.
constexpr char kOrderIdKey[] = "string";

template <class R>
void assignModelRowId(R& record, std::int64_t rowId) {
  record.ID = static_cast<std::uint64_t>(rowId);
}

// The header columns of Model, in its field order.
template <class R>
std::vector<Column<R>> modelColumns() {
  // The key has to stay first, because Table::key() returns the front column.
  return {column<&R::ID, R>("id", kAutoKey), column<&R::CreatedAt, R>("created_at", kDateTime),
          column<&R::UpdatedAt, R>("updated_at", kDateTime),
          column<&R::DeletedAt, R>("deleted_at", kDateTime)};
}

template <class R>
Table<R> modelTable(std::string_view name, std::vector<Column<R>> own) {
  // Filled by position: the fifth entry is assignRowId, and beforeCreate keeps its null default,
  // so these records have no insert hook.
  Table<R> table{name, modelColumns<R>(), &R::CreatedAt, &R::UpdatedAt, &assignModelRowId<R>};
  table.columns.insert(table.columns.end(), own.begin(), own.end());
  return table;
}

// The table stores a plain function pointer, which a member function is not; this wrapper adapts
// it and passes its Status on.
Status runBeforeCreate(PreOrder& order) { return order.BeforeCreate(); }

}  // namespace

const Table<Product>& productsTable() {
  using R = Product;
  // A function-local static is initialised once even when several threads arrive together, so
  // callers need no lock.
  static const Table<R> table = modelTable<R>(
      "products", {column<&R::Name, R>("name", kText), column<&R::Image, R>("image", kText),
                   column<&R::Description, R>("description", kText),
                   column<&R::Price, R>("price", kInteger),
                   column<&R::Stock, R>("stock", kInteger)});
  return table;
}

const Table<Item>& itemsTable() {
  using R = Item;
  static const Table<R> table =
      modelTable<R>("items", {column<&R::ProductID, R>("product_id", kInteger),
                              column<&R::PreOrderID, R>("pre_order_id", kOrderIdReference)});
  return table;
}

const Table<PreOrder>& preOrdersTable() {
  using R = PreOrder;
  // The header columns are repeated by hand, since modelColumns would give the id the
  // auto-increment type; a change to the shared columns has to be made here as well.
  static const Table<R> table{
      "pre_orders",
      {column<&R::ID, R>("id", kOrderIdKey), column<&R::CreatedAt, R>("created_at", kDateTime),
       column<&R::UpdatedAt, R>("updated_at", kDateTime),
       column<&R::DeletedAt, R>("deleted_at", kDateTime), column<&R::Name, R>("name", kText),
       column<&R::Email, R>("email", kText), column<&R::Address, R>("address", kText),
       column<&R::Postcode, R>("postcode", kText), column<&R::City, R>("city", kText),
       column<&R::Status, R>("status", kText), column<&R::Number, R>("number", kInteger),
       column<&R::Reserved, R>("reserved", kInteger)},
      &R::CreatedAt,
      &R::UpdatedAt,
      nullptr,
      &runBeforeCreate};
  return table;
}

const Table<MolliePayment>& molliePaymentsTable() {
  using R = MolliePayment;
  static const Table<R> table = modelTable<R>(
      "mollie_payments",
      {column<&R::MolliePaymentID, R>("mollie_payment_id", kText),
       column<&R::Amount, R>("amount", kInteger), column<&R::Status, R>("status", kText),
       column<&R::PreOrderID, R>("pre_order_id", kOrderIdReference)});
  return table;
}

const Table<ConfirmationMail>& confirmationMailsTable() {
  using R = ConfirmationMail;
  static const Table<R> table = modelTable<R>(
      "confirmation_mails",
      {column<&R::PaymentID, R>("payment_id", kInteger), column<&R::DueAt, R>("due_at", kDateTime),
       column<&R::SentAt, R>("sent_at", kDateTime), column<&R::Attempts, R>("attempts", kInteger),
       column<&R::LastError, R>("last_error", kText), column<&R::Kind, R>("kind", kText)});
  return table;
}

const Table<Shipment>& shipmentsTable() {
  using R = Shipment;
  static const Table<R> table =
      modelTable<R>("shipments", {column<&R::PreOrderID, R>("pre_order_id", kOrderIdReference),
                                  column<&R::TrackCode, R>("track_code", kText)});
  return table;
}

std::vector<TableSchema> shopSchemas() {
  // A table must be listed here for migrateShopTables to create or extend it.
  return {productsTable().schema(),         itemsTable().schema(), preOrdersTable().schema(),
          molliePaymentsTable().schema(), confirmationMailsTable().schema(), shipmentsTable().schema()};
}

}  // namespace orders
