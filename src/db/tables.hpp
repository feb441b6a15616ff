#pragma once
// The descriptions of the shop's tables. Built once, read-only afterwards.
#include "db/records.hpp"
#include "db/table.hpp"

namespace db {

const Table<Product>& productsTable();
const Table<Item>& itemsTable();
const Table<PreOrder>& preOrdersTable();
const Table<MolliePayment>& molliePaymentsTable();
const Table<ConfirmationMail>& confirmationMailsTable();

}  // namespace db
