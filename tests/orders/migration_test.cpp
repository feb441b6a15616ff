/*
 * Opens stores on database files in various states and checks which schema statements are issued
 * and what the file holds afterwards. A fresh file, one with older tables, one with missing
 * columns and one on which a statement fails are each prepared with plain SQL before open()
 * migrates them. The result is read twice, from the statement log and through a separate raw
 * connection, because a logged statement need not have been run. The last tests cover files that
 * can't be opened at all.
 */
#include "orders/internal/migration.hpp"

#include <gtest/gtest.h>
#include <SQLiteCpp/Statement.h>

#include <filesystem>

#include "orders/statements.hpp"
#include "orders/store_fixture.hpp"

namespace {

using orderstest::StoreTest;

// The order is that in which the statements are issued, and the tests pick entries by position: 0
// to 7 are the four order tables with their indexes, 8 and 9 the mails, 10 and 11 the shipments,
// and the last the order tokens. A new entry in the middle shifts those positions.
const std::vector<std::string> kFreshSchema = {
    "CREATE TABLE \"products\" (\"id\" integer primary key autoincrement,\"created_at\" "
    "datetime,\"updated_at\" datetime,\"deleted_at\" datetime,\"name\" varchar(255),\"image\" "
    "varchar(255),\"description\" varchar(255),\"price\" integer,\"stock\" integer)",
    "CREATE INDEX idx_products_deleted_at ON \"products\"(deleted_at)",
    "CREATE TABLE \"items\" (\"id\" integer primary key autoincrement,\"created_at\" "
    "datetime,\"updated_at\" datetime,\"deleted_at\" datetime,\"product_id\" "
    "integer,\"pre_order_id\" blob)",
    "CREATE INDEX idx_items_deleted_at ON \"items\"(deleted_at)",
    "CREATE TABLE \"pre_orders\" (\"id\" string,\"created_at\" datetime,\"updated_at\" "
    "datetime,\"deleted_at\" datetime,\"name\" varchar(255),\"email\" varchar(255),\"address\" "
    "varchar(255),\"postcode\" varchar(255),\"city\" varchar(255),\"status\" varchar(255),"
    "\"number\" integer,\"reserved\" integer, PRIMARY KEY (\"id\"))",
    "CREATE INDEX idx_pre_orders_deleted_at ON \"pre_orders\"(deleted_at)",
    "CREATE TABLE \"mollie_payments\" (\"id\" integer primary key autoincrement,\"created_at\" "
    "datetime,\"updated_at\" datetime,\"deleted_at\" datetime,\"mollie_payment_id\" "
    "varchar(255),\"amount\" integer,\"status\" varchar(255),\"pre_order_id\" blob)",
    "CREATE INDEX idx_mollie_payments_deleted_at ON \"mollie_payments\"(deleted_at)",
    "CREATE TABLE \"confirmation_mails\" (\"id\" integer primary key autoincrement,\"created_at\" "
    "datetime,\"updated_at\" datetime,\"deleted_at\" datetime,\"payment_id\" integer,\"due_at\" "
    "datetime,\"sent_at\" datetime,\"attempts\" integer,\"last_error\" varchar(255),\"kind\" varchar(255))",
    "CREATE INDEX idx_confirmation_mails_deleted_at ON \"confirmation_mails\"(deleted_at)",
    "CREATE TABLE \"shipments\" (\"id\" integer primary key autoincrement,\"created_at\" datetime,"
    "\"updated_at\" datetime,\"deleted_at\" datetime,\"pre_order_id\" blob,\"track_code\" varchar(255))",
    "CREATE INDEX idx_shipments_deleted_at ON \"shipments\"(deleted_at)",
    "CREATE TABLE order_tokens (token text PRIMARY KEY, pre_order_id text, created_at datetime)",
};

// The schema of the four order tables alone, as files written before mails were recorded hold it.
const std::vector<std::string> kOrderTablesOnly(kFreshSchema.begin(), kFreshSchema.begin() + 8);

std::vector<std::string> storedSchema(SQLite::Database& connection) {
  // Leaves out SQLite's own objects: the sqlite_sequence table that autoincrement brings along,
  // and automatic indexes, whose sql is NULL. Ordering by rowid gives the order of creation, so
  // the result can be compared with the statement list directly.
  SQLite::Statement query(connection,
                          "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE "
                          "'sqlite_%' ORDER BY rowid");
  std::vector<std::string> out;
  while (query.executeStep()) out.push_back(query.getColumn(0).getString());
  return out;
}

// "name type" of each column in order; SQLite reports well-known type names in capitals.
std::vector<std::string> columnsOf(SQLite::Database& connection, const std::string& table) {
  SQLite::Statement query(connection, "SELECT name, type FROM pragma_table_info(?) ORDER BY cid");
  query.bind(1, table);
  std::vector<std::string> out;
  while (query.executeStep()) {
    std::string type = query.getColumn(1).getString();
    // The cast to unsigned char is required, because tolower is undefined for negative values
    // other than EOF.
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.push_back(query.getColumn(0).getString() + " " + type);
  }
  return out;
}

TEST_F(StoreTest, FreshFileGetsExactlyTheSchemaAndTheLogShowsEachStatement) {
  auto store = open();
  auto connection = raw();
  EXPECT_EQ(storedSchema(connection), kFreshSchema);
  // Equality with the same list also shows that the look-ups made by the migration don't appear in
  // the log.
  EXPECT_EQ(statements(), kFreshSchema);
  EXPECT_EQ(columnsOf(connection, "pre_orders"),
            (std::vector<std::string>{"id string", "created_at datetime", "updated_at datetime",
                                      "deleted_at datetime", "name varchar(255)",
                                      "email varchar(255)", "address varchar(255)",
                                      "postcode varchar(255)", "city varchar(255)",
                                      "status varchar(255)", "number integer",
                                      "reserved integer"}));
  EXPECT_EQ(columnsOf(connection, "items"),
            (std::vector<std::string>{"id integer", "created_at datetime", "updated_at datetime",
                                      "deleted_at datetime", "product_id integer",
                                      "pre_order_id blob"}));
  EXPECT_EQ(text("SELECT pk FROM pragma_table_info('pre_orders') WHERE name = 'id'"), "1");
}

TEST_F(StoreTest, FreshFileReadsAsNoProduct) {
  auto store = open();
  // An empty shop is a successful, empty list here, whereas asking for the single product gives
  // record-not-found. Callers have to handle the two differently.
  auto list = orders::loadProductsForSale(*store);
  ASSERT_TRUE(list.ok());
  EXPECT_TRUE(list.value().empty());
  auto product = orders::loadProductForSale(*store);
  ASSERT_FALSE(product.ok());
  EXPECT_TRUE(product.error().isRecordNotFound());
}

TEST_F(StoreTest, SecondStartIssuesNoStatement) {
  open();
  // Drops the statements of the first start, so anything found afterwards comes from the second.
  clearLog();
  open();
  EXPECT_TRUE(entries().empty());
}

TEST_F(StoreTest, FileWithTheOrderTablesOnlyGetsTheMailTableAndNothingElse) {
  for (const std::string& sql : kOrderTablesOnly) exec(sql);
  // A payment that was already paid before the mail table existed. Creating the table must not
  // queue a confirmation for it.
  exec("INSERT INTO mollie_payments (status) VALUES ('paid')");
  open();
  // Position 8 is where the mail table begins, so the eight statements for the existing order
  // tables are not repeated.
  EXPECT_EQ(statements(), std::vector<std::string>(kFreshSchema.begin() + 8, kFreshSchema.end()));
  auto connection = raw();
  EXPECT_EQ(storedSchema(connection), kFreshSchema);
  EXPECT_EQ(text("SELECT count(*) FROM confirmation_mails"), "0") << "no mail is owed for old rows";
}

// A file from before shipments were kept: its owed mails gain their kind (an
// empty kind is a confirmation) and the shipments table is added.
TEST_F(StoreTest, FileFromBeforeShipmentsGetsTheMailKindAndTheShipmentsTable) {
  for (const std::string& sql : kOrderTablesOnly) exec(sql);
  exec("CREATE TABLE \"confirmation_mails\" (\"id\" integer primary key autoincrement,\"created_at\" "
       "datetime,\"updated_at\" datetime,\"deleted_at\" datetime,\"payment_id\" integer,\"due_at\" "
       "datetime,\"sent_at\" datetime,\"attempts\" integer,\"last_error\" varchar(255))");
  // The index on the mail table exists beforehand too, so the log goes straight from the added
  // column to the shipments table.
  exec(kFreshSchema[9]);
  // Gives the old table a row from before the column was added, to see what value it ends up with.
  exec("INSERT INTO confirmation_mails (payment_id, attempts) VALUES (1, 2)");
  open();
  const std::vector<std::string> log = statements();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "ALTER TABLE \"confirmation_mails\" ADD \"kind\" varchar(255)");
  EXPECT_EQ(log[1], kFreshSchema[10]);
  EXPECT_EQ(log[2], kFreshSchema[11]);
  EXPECT_EQ(text("SELECT kind IS NULL FROM confirmation_mails"), "1") << "read as a confirmation";
}

TEST_F(StoreTest, MissingColumnIsAddedWithNullInOldRows) {
  // Lacks "image" and "stock" as well as the index on deleted_at, so one table needs both kinds of
  // repair.
  exec("CREATE TABLE \"products\" (\"id\" integer primary key autoincrement,\"created_at\" "
       "datetime,\"updated_at\" datetime,\"deleted_at\" datetime,\"name\" varchar(255),"
       "\"description\" varchar(255),\"price\" integer)");
  exec("INSERT INTO products (id, name, description, price) VALUES (2, 'CD', 'Album', 1500)");
  auto store = open();
  auto log = statements();
  ASSERT_FALSE(log.empty());
  ASSERT_GE(log.size(), 3u);
  // Missing columns are added in the order of the fresh schema, and the index follows once the
  // table is complete.
  EXPECT_EQ(log[0], "ALTER TABLE \"products\" ADD \"image\" varchar(255)");
  EXPECT_EQ(log[1], "ALTER TABLE \"products\" ADD \"stock\" integer");
  EXPECT_EQ(log[2], "CREATE INDEX idx_products_deleted_at ON \"products\"(deleted_at)");
  auto connection = raw();
  const std::vector<std::string> columns = columnsOf(connection, "products");
  // SQLite appends added columns at the end, so here "image" comes after "price", while in a fresh
  // file it stands before "description". Column positions therefore differ between files.
  EXPECT_EQ(columns[columns.size() - 2], "image varchar(255)");
  EXPECT_EQ(columns.back(), "stock integer");
  EXPECT_EQ(text("SELECT image FROM products WHERE id = 2"), "NULL");
  EXPECT_EQ(text("SELECT stock FROM products WHERE id = 2"), "NULL") << "no number: no limit";
  EXPECT_EQ(text("SELECT price FROM products WHERE id = 2"), "1500");
  auto product = orders::loadProductForSale(*store);
  ASSERT_TRUE(product.ok());
  // The NULL left in the old row reads as an empty string, so a product from before the column
  // loads without an error.
  EXPECT_EQ(product.value().Image, "");
  EXPECT_EQ(product.value().Price, 1500);
}

TEST_F(StoreTest, ColumnTestIsALikeMatchOnTheStoredText) {
  // "price " also matches inside "unit_price ", so the price column counts as present.
  exec("CREATE TABLE products (id integer primary key autoincrement, created_at datetime, "
       "updated_at datetime, deleted_at datetime, name varchar(255), image varchar(255), "
       "description varchar(255), unit_price integer, stock integer)");
  open();
  auto log = statements();
  // The first statement is already the index: the table is found and no column is considered
  // missing, even though none is named exactly "price".
  EXPECT_EQ(log.front(), kFreshSchema[1]);
  // rfind with position 0 can match at the start alone, which makes this a test for the prefix.
  for (const std::string& sql : log) EXPECT_EQ(sql.rfind("ALTER TABLE", 0), std::string::npos) << sql;
}

TEST_F(StoreTest, FailedStatementStopsTheRestButStartUpGoesOn) {
  // A view named like the table: the look-up finds no table, CREATE TABLE fails.
  exec("CREATE VIEW items AS SELECT 1 AS x");
  auto store = open();
  ASSERT_NE(store, nullptr);
  auto log = entries();
  ASSERT_GE(log.size(), 4u);
  // Entries 0 and 1 created the products table and its index. The failing statement is entry 2,
  // and its error follows as an entry of its own.
  EXPECT_EQ(log[2].sql.rfind("CREATE TABLE \"items\"", 0), 0u) << log[2].raw;
  EXPECT_NE(log[3].error.find("already exists"), std::string::npos) << log[3].raw;
  auto connection = raw();
  // Statements after the failure are logged but not run; the order tokens'
  // table is migrated on its own.
  EXPECT_EQ(log[log.size() - 2].sql, kFreshSchema[kFreshSchema.size() - 2]);
  // What was created before the failure stays in the file. Of the later statements just the order
  // tokens' table has arrived, so the store opens with most order tables absent.
  EXPECT_EQ(storedSchema(connection),
            (std::vector<std::string>{"CREATE VIEW items AS SELECT 1 AS x", kFreshSchema[0],
                                      kFreshSchema[1], kFreshSchema.back()}));
}

TEST(StoreStartUp, MissingFolderEndsStartUp) {
  // The folder exists but has no data/db inside, so the database file can't be created.
  std::string root = testsupport::makeTempDir("db-nofolder");
  orders::StoreOptions quiet;
  quiet.statementSink = nullptr;
  // The inner catch checks the message and throws again, because EXPECT_THROW checks the type but
  // gives no access to the exception.
  EXPECT_THROW(
      {
        try {
          orders::GetDB(root, quiet);
        } catch (const base::StartupError& e) {
          EXPECT_STREQ(e.what(), "failed to connect database");
          throw;
        }
      },
      base::StartupError);
  // The failed start must not leave an empty database file behind.
  EXPECT_FALSE(std::filesystem::exists(root + "/data/db/data.db"));
}

TEST(StoreStartUp, FileThatIsNoDatabaseEndsStartUp) {
  testsupport::TempRoot root;
  // 4096 bytes of "x" lack the header that SQLite expects at the start of a database file.
  root.write("data/db/data.db", std::string(4096, 'x'));
  orders::StoreOptions quiet;
  quiet.statementSink = nullptr;
  // initDB hands the failure back as a result, unlike GetDB above, which throws StartupError.
  auto store = orders::initDB(root.path, quiet);
  EXPECT_FALSE(store.ok());
}

}  // namespace
