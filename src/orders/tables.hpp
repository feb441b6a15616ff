#pragma once
// The descriptions of the shop's tables. Built once, read-only afterwards.
#include <source_location>
#include <vector>

#include "orders/records.hpp"
#include "orders/store.hpp"
#include "orders/table.hpp"

namespace orders {

const Table<Product>& productsTable();
const Table<Item>& itemsTable();
const Table<PreOrder>& preOrdersTable();
const Table<MolliePayment>& molliePaymentsTable();
const Table<ConfirmationMail>& confirmationMailsTable();
const Table<Shipment>& shipmentsTable();

// Every table the shop keeps, in the order the migration brings them up to date.
std::vector<TableSchema> shopSchemas();

// Brings the database file's schema up to shopSchemas(), as the server does at
// start: creates missing tables, adds missing columns, creates the deleted_at
// indexes; never drops or touches rows. Errors are logged, never returned.
void migrateShopTables(Store& store, std::source_location where);

}  // namespace orders
