// mirel-orders run on shop databases written with the store's own functions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "orders/confirmations.hpp"
#include "orders/statements.hpp"
#include "events/csv_reader.hpp"
#include "support/temp_root.hpp"
#include "tools/internal/text_width.hpp"
#include "tools/tool_fixture.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Buyer {
  std::string name;
  std::string email = "koper@example.org";
  std::string address = "Kade 1";
  std::string postcode = "1234 AB";
  std::string city = "Hoorn";
};

// A shop database under a fresh root; every write moves the clock one second on.
class Shop {
 public:
  Shop() : store_(toolstest::openShopDatabase(root_.path, clock_)) { toolstest::insertProductForSale(root_.path); }

  const std::string& root() const { return root_.path; }

  // Stores an order with one item row per copy and returns its id as text, the form the command
  // line and the CSV use. The order is inserted before the items because each item needs order.ID,
  // which nothing here sets beforehand.
  std::string order(const Buyer& buyer, int copies) {
    clock_.step();
    orders::PreOrder order;
    order.Name = buyer.name;
    order.Email = buyer.email;
    order.Address = buyer.address;
    order.Postcode = buyer.postcode;
    order.City = buyer.city;
    EXPECT_TRUE(orders::insertPreOrder(*store_, order));
    for (int i = 0; i < copies; ++i) {
      orders::Item item;
      item.ProductID = orders::kShopProductId;
      item.PreOrderID = order.ID;
      EXPECT_TRUE(orders::insertItem(*store_, item));
    }
    return order.ID.text();
  }

  // A payment attempt; its Mollie id is returned for status changes.
  std::string pay(const std::string& orderId, const std::string& status, std::int64_t cents) {
    // The step gives each attempt its own second, so it is clear which payment of an order is the
    // newest.
    clock_.step();
    orders::MolliePayment payment;
    // The counter makes the ids tr_1, tr_2 and so on, distinct within one Shop.
    payment.MolliePaymentID = "tr_" + std::to_string(++payments_);
    payment.Amount = cents;
    payment.Status = status;
    // The parse result is dereferenced unchecked, so orderId must be an id that order() returned.
    payment.PreOrderID = *base::Uuid::parse(orderId);
    EXPECT_TRUE(orders::insertPayment(*store_, payment));
    return payment.MolliePaymentID;
  }

  // Changes the payment's status; a change to "paid" records the confirmation it
  // owes, as the webhook does, and returns it.
  orders::ConfirmationMail changeStatus(const std::string& molliePaymentId, const std::string& status) {
    // The step comes before the store is used, so the confirmation's time is the second of this
    // change. The unsent test counts on that.
    clock_.step();
    auto stored = orders::findPaymentWithOrder(*store_, molliePaymentId);
    if (!stored) {
      // ASSERT_ macros cannot be used in a function that returns a value, so the failure is
      // recorded and an empty mail returned.
      ADD_FAILURE() << stored.error().message();
      return {};
    }
    // Puts the new status into the record and keeps the one it was loaded with, because
    // savePayment takes both.
    std::string loaded = std::exchange(stored.value().Status, status);
    orders::ConfirmationMail owed;
    // The attempt count starts at 1, and after one failAttempt the unsent listing still shows 1.
    owed.Attempts = 1;
    owed.DueAt = store_->now();
    // Only "paid" hands over the mail. For another status the returned object stands for nothing
    // stored and must not go to failAttempt or markSent.
    EXPECT_TRUE(orders::savePayment(*store_, stored.value(), loaded, status == "paid" ? &owed : nullptr));
    return owed;
  }

  // Records a failed sending of a mail that changeStatus returned for "paid". The next try is two
  // minutes after the stepped clock, so a failure at 00:00:06 is due again at 00:02:06; with
  // giveUp there is no next time, and the listing says "given up".
  void failAttempt(orders::ConfirmationMail& mail, const std::string& error, bool giveUp) {
    clock_.step();
    std::optional<orders::DateTime> next;
    if (!giveUp) next = orders::DateTime::local(clock_.now() + std::chrono::minutes(2));
    EXPECT_TRUE(orders::markFailed(*store_, mail, error, next));
  }

  void markSent(orders::ConfirmationMail& mail) { EXPECT_TRUE(orders::markSent(*store_, mail)); }

 private:
  // The constructor opens store_ from root_ and clock_, and members are initialised in the order
  // they are declared, so these two must stay above it. Destruction runs the other way, so store_
  // is released first.
  testsupport::TempRoot root_;
  toolstest::StepClock clock_;
  std::shared_ptr<orders::Store> store_;
  int payments_ = 0;
};

// The records of CSV output, read back with an RFC 4180 reader; checks CRLF line ends.
std::vector<std::vector<std::string>> readCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  events::CsvReader reader(text, ',');
  std::vector<std::string> fields;
  for (;;) {
    const events::CsvRead read = reader.read(fields);
    // A record that cannot be read fails the test but does not end the loop, so later records are
    // still collected. Only a successful read that yields false ends it.
    if (!read) {
      ADD_FAILURE() << read.error().text();
      continue;
    }
    if (!read.value()) return records;
    records.push_back(fields);
  }
}

// Column 1 (state), 4 (name) of each CSV record after the header.
std::vector<std::pair<std::string, std::string>> statesByName(const std::string& csv) {
  // The pairs come out as name first, then state, the reverse of the column order. Starting at 1
  // skips the header and also copes with output that has no records.
  std::vector<std::pair<std::string, std::string>> out;
  auto records = readCsv(csv);
  for (std::size_t i = 1; i < records.size(); ++i) out.emplace_back(records[i][4], records[i][1]);
  return out;
}

TEST(OrdersProgram, ListsOrdersInCreationOrderWithTheNewestPaymentState) {
  Shop shop;
  // The clock reads 00:00:01 for this order, the creation time expected in the CSV below.
  const std::string anna = shop.order({"Anna"}, 2);
  const std::string bram = shop.order({"Bram"}, 1);
  shop.order({"Cees"}, 1);  // payment creation failed: no payment row
  const std::string annaFirst = shop.pay(anna, "open", 4248);
  const std::string bramFirst = shop.pay(bram, "open", 2249);
  shop.changeStatus(annaFirst, "paid");
  // Bram's first attempt fails and a second is opened, so his state must be "open", from the newer
  // row.
  shop.changeStatus(bramFirst, "failed");
  shop.pay(bram, "open", 2249);  // the retry

  const toolstest::ToolRun run = toolstest::runTool("mirel-orders", {shop.root(), "--csv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(statesByName(run.out), ElementsAre(std::pair<std::string, std::string>{"Anna", "paid"},
                                                 std::pair<std::string, std::string>{"Bram", "open"},
                                                 std::pair<std::string, std::string>{"Cees", ""}));
  auto records = readCsv(run.out);
  // The header and three orders; fatal because the records are indexed below.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_THAT(records[0], ElementsAre("created", "state", "copies", "amount", "name", "email", "address",
                                      "postcode", "city", "order_id", "shipped", "track", "number"));
  // The amount is that of the payment, 4248 cents written as 42.48. The last three fields stay
  // empty because nothing has been shipped.
  EXPECT_THAT(records[1], ElementsAre("2035-03-01 00:00:01", "paid", "2", "42.48", "Anna", "koper@example.org",
                                      "Kade 1", "1234 AB", "Hoorn", anna, "", "", ""));
  // Cees has no payment row, so his amount is empty and not zero.
  EXPECT_EQ(records[3][3], "");
}

TEST(OrdersProgram, PaidFollowsTheNewestPaymentOnly) {
  Shop shop;
  const std::string retried = shop.order({"Retried after paying"}, 1);
  const std::string paid = shop.order({"Paid"}, 1);
  // This order was paid and then got a newer open attempt, so --paid must leave it out although a
  // paid row exists.
  shop.changeStatus(shop.pay(retried, "open", 2249), "paid");
  shop.pay(retried, "open", 2249);
  shop.changeStatus(shop.pay(paid, "open", 2249), "paid");
  const std::string late = shop.order({"Paid on the retry"}, 1);
  // The reverse case: the first attempt expires and the newer one is paid, so the order is listed.
  shop.changeStatus(shop.pay(late, "open", 2249), "expired");
  shop.changeStatus(shop.pay(late, "open", 2249), "paid");

  // The option stands before the directory here and after it in other tests; both orders must
  // work.
  const toolstest::ToolRun run = toolstest::runTool("mirel-orders", {"--paid", shop.root(), "--csv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(statesByName(run.out), ElementsAre(std::pair<std::string, std::string>{"Paid", "paid"},
                                                 std::pair<std::string, std::string>{"Paid on the retry", "paid"}));
}

TEST(OrdersProgram, CsvRoundTripsAwkwardNamesAndAddresses) {
  // Between them these names and addresses hold quotes, a semicolon, a comma, a line break,
  // letters outside ASCII and blanks at both ends.
  const std::vector<Buyer> buyers = {
      {"Jan \"de Zanger\" Vos"},
      {"Vos; Jan", "jan@example.org", "Kade 1, achterhuis"},
      {"Zoë Ångström-Ğül", "zoe@example.org", "Straße 5", "9999 ZZ", "Łódź"},
      {"李小龙", "li@example.org", "Regel een\nRegel twee"},
      {" spaties rondom "},
  };
  Shop shop;
  for (const Buyer& buyer : buyers) shop.order(buyer, 1);
  const toolstest::ToolRun run = toolstest::runTool("mirel-orders", {shop.root(), "--csv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("\r\n"));
  EXPECT_TRUE(run.out.starts_with(
      "created,state,copies,amount,name,email,address,postcode,city,order_id,shipped,track,number\r\n"));
  auto records = readCsv(run.out);
  // The address with a line break must stay inside one record; were it split, there would be more
  // than five records and the header.
  ASSERT_EQ(records.size(), buyers.size() + 1);
  for (std::size_t i = 0; i < buyers.size(); ++i) {
    SCOPED_TRACE(buyers[i].name);
    EXPECT_EQ(records[i + 1][4], buyers[i].name);
    EXPECT_EQ(records[i + 1][6], buyers[i].address);
    EXPECT_EQ(records[i + 1][8], buyers[i].city);
  }
}

TEST(OrdersProgram, TableAlignsColumnsByDisplayWidthAndNeutralisesControls) {
  Shop shop;
  shop.order({"Zoë Ångström", "zoe@example.org"}, 1);
  shop.order({"李小龙", "li@example.org"}, 3);
  // The escape character in the name and the line break in the address must not reach the terminal
  // as they are. An unchanged line break would also give a fifth line below.
  shop.order({"Evil\x1b]0;pwned\x07", "evil@example.org", "Kade\n1"}, 1);
  const toolstest::ToolRun run = toolstest::runTool("mirel-orders", {shop.root()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(run.out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 4u) << run.out;
  // The e-mail column starts at the same display column on every line.
  std::vector<std::size_t> columns;
  for (const std::string& line : lines) {
    const std::size_t local = line.find(line == lines[0] ? "E-mail" : "@example.org");
    // Columns are at least two blanks apart, so the last pair of blanks at or before the match
    // ends right where the e-mail column begins. In a row this steps back over the part before the
    // "@"; in the header the match is already at the start.
    const std::size_t at = line.rfind("  ", local) + 2;  // where the address starts
    // Measured in display columns, not bytes: the three Chinese characters take nine bytes in
    // UTF-8 but six columns on screen.
    columns.push_back(tools::displayWidth(line.substr(0, at)));
  }
  EXPECT_THAT(columns, ElementsAre(columns[0], columns[0], columns[0], columns[0])) << run.out;
  EXPECT_THAT(lines[1], HasSubstr("  -  "));  // no payment: state shown as "-"
}

TEST(OrdersProgram, SoftDeletedRowsStayInvisible) {
  Shop shop;
  const std::string kept = shop.order({"Kept"}, 2);
  const std::string hidden = shop.order({"Hidden"}, 1);
  shop.changeStatus(shop.pay(kept, "open", 4248), "paid");
  shop.pay(kept, "open", 4248);
  // Written with plain SQL straight into the database, past the store's functions.
  toolstest::execSql(shop.root(), "UPDATE pre_orders SET deleted_at = '2035-03-02 00:00:00+00:00' WHERE id = '" +
                                      hidden + "'");
  // Hiding the newest attempt makes the paid one the newest again; hiding an item drops a copy.
  toolstest::execSql(shop.root(), "UPDATE mollie_payments SET deleted_at = '2035-03-02 00:00:00+00:00' "
                                  "WHERE id = (SELECT max(id) FROM mollie_payments)");
  // The lowest item id belongs to "Kept", whose two copies were inserted first, so its count falls
  // from 2 to 1.
  toolstest::execSql(shop.root(), "UPDATE items SET deleted_at = '2035-03-02 00:00:00+00:00' "
                                  "WHERE id = (SELECT min(id) FROM items)");
  const toolstest::ToolRun run = toolstest::runTool("mirel-orders", {shop.root(), "--csv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto records = readCsv(run.out);
  // Only the header and "Kept" remain, since the hidden order must give no row at all.
  ASSERT_EQ(records.size(), 2u) << run.out;
  EXPECT_EQ(records[1][4], "Kept");
  EXPECT_EQ(records[1][1], "paid");
  EXPECT_EQ(records[1][2], "1");
}

TEST(OrdersProgram, MissingDatabaseIsAnErrorAndIsNotCreated) {
  testsupport::TempRoot root;
  const toolstest::ToolRun run = toolstest::runTool("mirel-orders", {root.path});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr(root.path + "/data/db/data.db: no database file there"));
  // Looked at after the run, because opening a database can create the file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(root.file("data/db/data.db")));
}

TEST(OrdersProgram, AFileThatIsNoDatabaseIsNamedInTheError) {
  testsupport::TempRoot root;
  root.write("data/db/data.db", "these are notes, not a database\n");
  // Both listings are tried, so each has to put the path of the unusable file in its error.
  for (const char* flag : {"--paid", "--unsent"}) {
    const toolstest::ToolRun run = toolstest::runTool("mirel-orders", {root.path, flag});
    EXPECT_EQ(run.exitCode, 1) << flag;
    EXPECT_THAT(run.err, HasSubstr("mirel-orders: " + root.path + "/data/db/data.db: ")) << flag;
  }
}

TEST(OrdersProgram, UnsentListsPaidOrdersWaitingForTheirMail) {
  Shop shop;
  const std::string anna = shop.order({"Anna"}, 1);
  const std::string bram = shop.order({"Bram", "bram@example.org"}, 1);
  const std::string cees = shop.order({"Cees"}, 1);
  // The three orders took seconds 1 to 3 and this payment second 4, so the change to "paid" falls
  // on 00:00:05, the time expected in the "paid" column.
  orders::ConfirmationMail annaMail = shop.changeStatus(shop.pay(anna, "open", 1750), "paid");
  shop.failAttempt(annaMail, "mail number 1 could not be sent: 451 try later", false);
  orders::ConfirmationMail bramMail = shop.changeStatus(shop.pay(bram, "open", 1750), "paid");
  shop.failAttempt(bramMail, "dial tcp: connection refused", true);
  orders::ConfirmationMail ceesMail = shop.changeStatus(shop.pay(cees, "open", 1750), "paid");
  // A mail marked as sent is no longer owed, so Cees must be missing from both forms of the
  // listing.
  shop.markSent(ceesMail);

  const toolstest::ToolRun csv = toolstest::runTool("mirel-orders", {shop.root(), "--unsent", "--csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  auto records = readCsv(csv.out);
  ASSERT_EQ(records.size(), 3u) << csv.out;
  EXPECT_THAT(records[0], ElementsAre("paid", "attempts", "next_attempt", "last_error", "state", "name",
                                      "email", "order_id"));
  // (a shipping mail owed is listed the same way; see ShipRecordsTheShipmentAndOwesTheBuyerAMail)
  EXPECT_THAT(records[1], ElementsAre("2035-03-01 00:00:05", "1", "2035-03-01 00:02:06",
                                      "mail number 1 could not be sent: 451 try later", "paid", "Anna",
                                      "koper@example.org", anna));
  // Bram's payment took second 7 and its change to "paid" second 8. A mail given up on stays in
  // the list, with "given up" in place of a time.
  EXPECT_THAT(records[2], ElementsAre("2035-03-01 00:00:08", "1", "given up", "dial tcp: connection refused",
                                      "paid", "Bram", "bram@example.org", bram));

  const toolstest::ToolRun table = toolstest::runTool("mirel-orders", {"--unsent", shop.root()});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  EXPECT_THAT(table.out, HasSubstr("given up"));
  EXPECT_EQ(table.out.find("Cees"), std::string::npos) << table.out;
}

TEST(OrdersProgram, UnsentOnAFileWithoutTheMailTableListsNothing) {
  Shop shop;
  shop.order({"Anna"}, 1);
  toolstest::execSql(shop.root(), "DROP TABLE confirmation_mails");
  const toolstest::ToolRun run = toolstest::runTool("mirel-orders", {shop.root(), "--unsent", "--csv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // One record, the header: a database without the table counts as owing no mail and is not an
  // error.
  EXPECT_EQ(readCsv(run.out).size(), 1u) << run.out;
}

TEST(OrdersProgram, StockIsShownAndSet) {
  Shop shop;
  // The steps share one shop and build on each other: the third reads back the 300 that the second
  // stored. Zero copies is a limit of its own, distinct from "unlimited". A negative number, or
  // --csv next to --stock, is a usage error with nothing on standard output.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* out;
  } steps[] = {
      {{"--stock"}, 0, "stock: no limit\n"},
      {{"--stock", "300"}, 0, "stock: 300 copies for sale\n"},
      {{"--stock"}, 0, "stock: 300 copies for sale\n"},
      {{"--stock", "0"}, 0, "stock: 0 copies for sale\n"},
      {{"--stock", "unlimited"}, 0, "stock: no limit\n"},
      {{"--stock", "-3"}, 2, ""},
      {{"--stock", "12", "--csv"}, 2, ""},
  };
  for (const auto& step : steps) {
    std::vector<std::string> args = {shop.root()};
    args.insert(args.end(), step.args.begin(), step.args.end());
    const toolstest::ToolRun run = toolstest::runTool("mirel-orders", args);
    EXPECT_EQ(run.exitCode, step.exitCode) << testing::PrintToString(step.args) << run.err;
    EXPECT_EQ(run.out, step.out) << testing::PrintToString(step.args);
  }
}

TEST(OrdersProgram, SemicolonCsvOpensInADutchSpreadsheet) {
  Shop shop;
  const std::string anna = shop.order({"Zo\xC3\xAB; de Vries"}, 2);
  shop.changeStatus(shop.pay(anna, "open", 4750), "paid");
  // --excel and --sep ";" must give the same format; only the second takes a value, which is added
  // below.
  for (const char* form : {"--excel", "--sep"}) {
    std::vector<std::string> args = {shop.root(), "--csv", form};
    if (std::string_view(form) == "--sep") args.push_back(";");
    const toolstest::ToolRun run = toolstest::runTool("mirel-orders", args);
    ASSERT_EQ(run.exitCode, 0) << form << run.err;
    ASSERT_TRUE(run.out.starts_with("\xEF\xBB\xBF" "created;state;copies;amount;")) << form << run.out;
    // Skips the three bytes of the byte-order mark, which would otherwise be read as part of the
    // first field.
    events::CsvReader reader(std::string_view(run.out).substr(3), ';');
    std::vector<std::string> fields;
    // valueOr(false) makes a read error and an early end fail alike. The first read takes the
    // header, the second the order, whose fields are then checked.
    ASSERT_TRUE(reader.read(fields).valueOr(false)) << form;
    ASSERT_TRUE(reader.read(fields).valueOr(false)) << form;
    // The decimal sign is a comma in this form: 4750 cents are written as 47,50, where the plain
    // CSV has a point.
    EXPECT_EQ(fields[3], "47,50") << form;
    EXPECT_EQ(fields[4], "Zo\xC3\xAB; de Vries") << form;
  }
}

TEST(OrdersProgram, TableCutsLongValuesSoOneRowCannotWidenTheRest) {
  Shop shop;
  shop.order({std::string(300, 'N')}, 1);
  shop.order({"Anna"}, 1);
  const toolstest::ToolRun run = toolstest::runTool("mirel-orders", {shop.root()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The three bytes after the 39 letters are one ellipsis character, so a cut value takes 40
  // columns; the two blanks that follow part it from the next column.
  EXPECT_THAT(run.out, HasSubstr(std::string(39, 'N') + "\xE2\x80\xA6  "));
  EXPECT_EQ(run.out.find(std::string(40, 'N')), std::string::npos);
  for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    // The bound is below the 300 letters of the name alone, so a row printed in full could not
    // pass.
    EXPECT_LT(tools::displayWidth(run.out.substr(start, end - start)), 260u) << run.out;
  }
}

// Shipping an order without a reachable mail server: the shipment is recorded,
// the mail to the buyer stays owed (for the server's retry loop), and the
// listings say who still waits for a CD.
TEST(OrdersProgram, ShipRecordsTheShipmentAndOwesTheBuyerAMail) {
  Shop shop;
  const std::string anna = shop.order({"Anna"}, 1);
  const std::string bram = shop.order({"Bram"}, 1);
  const std::string cees = shop.order({"Cees"}, 1);
  shop.changeStatus(shop.pay(anna, "open", 2249), "paid");
  shop.changeStatus(shop.pay(bram, "open", 2249), "paid");
  // Cees has only an open payment, so shipping his order is refused below and neither listing
  // names him.
  shop.pay(cees, "open", 2249);

  const toolstest::ToolRun shipped = toolstest::runTool("mirel-orders", {shop.root(), "--ship", anna, "--track", "3SXYZ1"});
  ASSERT_EQ(shipped.exitCode, 0) << shipped.err;
  EXPECT_THAT(shipped.out, HasSubstr("order " + anna + " shipped at "));
  EXPECT_THAT(shipped.out, HasSubstr("with track code 3SXYZ1; the mail to the buyer is owed"));

  struct Refusal {
    std::vector<std::string> args;
    const char* why;
  };
  // Anna comes first here to show that an order cannot be shipped twice. These refusals exit with
  // 1, even for text that is no order id, while bad usage exits with 2.
  const Refusal refusals[] = {
      {{shop.root(), "--ship", anna}, "was shipped at"},
      {{shop.root(), "--ship", cees}, "the order is not paid"},
      {{shop.root(), "--ship", "00000000-0000-4000-8000-000000000000"}, "no such order"},
      {{shop.root(), "--ship", "nonsense"}, "\"nonsense\" is not an order id"},
  };
  for (const Refusal& r : refusals) {
    const toolstest::ToolRun run = toolstest::runTool("mirel-orders", r.args);
    EXPECT_EQ(run.exitCode, 1) << r.why;
    EXPECT_THAT(run.err, HasSubstr(r.why));
  }

  struct Listing {
    const char* flag;
    std::vector<std::string> names;
  };
  // --unshipped names only paid orders that still wait: Bram, but not Cees.
  for (const Listing& l : {Listing{"--shipped", {"Anna"}}, Listing{"--unshipped", {"Bram"}}}) {
    const toolstest::ToolRun run = toolstest::runTool("mirel-orders", {shop.root(), l.flag, "--csv"});
    ASSERT_EQ(run.exitCode, 0) << l.flag << run.err;
    auto records = readCsv(run.out);
    std::vector<std::string> names;
    for (std::size_t i = 1; i < records.size(); ++i) names.push_back(records[i][4]);
    EXPECT_EQ(names, l.names) << l.flag;
    if (std::string_view(l.flag) == "--shipped") {
      ASSERT_EQ(records.size(), 2u);
      EXPECT_FALSE(records[1][10].empty()) << "the shipping time";
      EXPECT_EQ(records[1][11], "3SXYZ1");
    }
  }
  const toolstest::ToolRun unsent = toolstest::runTool("mirel-orders", {shop.root(), "--unsent", "--csv"});
  ASSERT_EQ(unsent.exitCode, 0) << unsent.err;
  auto owed = readCsv(unsent.out);
  // The confirmations that changeStatus recorded for Anna and Bram were never marked as sent, so
  // the number of rows has only a lower bound and just the last row is looked at.
  ASSERT_GE(owed.size(), 2u) << unsent.out;
  EXPECT_EQ(owed.back()[7], anna) << "the shipping mail is owed like a confirmation";
}

// A buyer is forgotten only after a yes; amounts and dates stay for the books.
TEST(OrdersProgram, ForgetErasesTheBuyerAfterConfirmationAndKeepsTheBooks) {
  Shop shop;
  // Stored with capitals and asked for in lower case below, so the address must match regardless
  // of letter case.
  const std::string anna = shop.order({"Anna", "Anna@Example.org"}, 1);
  shop.order({"Bram", "bram@example.org"}, 1);
  shop.changeStatus(shop.pay(anna, "open", 2249), "paid");

  const toolstest::ToolRun asked = toolstest::runTool("mirel-orders", {shop.root(), "--forget", "anna@example.org"});
  EXPECT_EQ(asked.exitCode, 1) << "no yes on standard input";
  EXPECT_THAT(asked.out, HasSubstr("Erase name, address and e-mail from 1 order(s) of anna@example.org?"));
  EXPECT_THAT(asked.out, HasSubstr("nothing erased"));

  // With --yes no answer is needed on standard input.
  const toolstest::ToolRun erased =
      toolstest::runTool("mirel-orders", {shop.root(), "--forget", "anna@example.org", "--yes"});
  ASSERT_EQ(erased.exitCode, 0) << erased.err;
  EXPECT_THAT(erased.out, HasSubstr("erased the buyer's data from 1 order(s)"));
  const toolstest::ToolRun list = toolstest::runTool("mirel-orders", {shop.root(), "--csv"});
  auto records = readCsv(list.out);
  ASSERT_EQ(records.size(), 3u) << list.out;
  // The row itself stays, with its time, state, copies, amount and order id; only the five fields
  // about the buyer are empty.
  EXPECT_THAT(records[1], ElementsAre("2035-03-01 00:00:01", "paid", "1", "22.49", "", "", "", "", "", anna, "", "", ""));
  EXPECT_EQ(records[2][4], "Bram");

  const toolstest::ToolRun again =
      toolstest::runTool("mirel-orders", {shop.root(), "--forget", "anna@example.org", "--yes"});
  // Finding nothing left to erase counts as success, so the command can be repeated.
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_THAT(again.out, HasSubstr("no order of anna@example.org keeps"));
}

TEST(OrdersProgram, ForgetOlderThanErasesOnlyOrdersShippedBeforeTheRetention) {
  Shop shop;
  const std::string anna = shop.order({"Anna"}, 1);
  const std::string bram = shop.order({"Bram", "bram@example.org"}, 1);
  shop.changeStatus(shop.pay(anna, "open", 2249), "paid");
  shop.changeStatus(shop.pay(bram, "open", 2249), "paid");
  ASSERT_EQ(toolstest::runTool("mirel-orders", {shop.root(), "--ship", anna}).exitCode, 0);
  struct Case {
    const char* days;
    std::vector<std::string> names;  // left after the run
  };
  // The order of the cases matters, as both use the same shop and erasing is lasting. Anna's order
  // was shipped just now, so a limit of 1 day keeps her name and 0 days erases it. Bram's order
  // was never shipped and keeps its data even at 0.
  for (const Case& c : {Case{"1", {"Anna", "Bram"}}, Case{"0", {"", "Bram"}}}) {
    const toolstest::ToolRun run =
        toolstest::runTool("mirel-orders", {shop.root(), "--forget-older-than", c.days, "--yes"});
    ASSERT_EQ(run.exitCode, 0) << c.days << run.err;
    auto records = readCsv(toolstest::runTool("mirel-orders", {shop.root(), "--csv"}).out);
    std::vector<std::string> names;
    for (std::size_t i = 1; i < records.size(); ++i) names.push_back(records[i][4]);
    EXPECT_EQ(names, c.names) << c.days;
  }
}

TEST(OrdersProgram, BadUsageExitsTwo) {
  // Among these are two directories at once, two listings at once, options without the one they
  // belong to (--track, --sep, --yes), a missing order id and a number of days that is no number.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--all"}, std::vector<std::string>{"/a", "/b"},
        std::vector<std::string>{"--paid", "--unsent"}, std::vector<std::string>{"--track", "X"},
        std::vector<std::string>{"--ship"}, std::vector<std::string>{"--sep", ";"},
        std::vector<std::string>{"--csv", "--sep", "|"}, std::vector<std::string>{"--forget-older-than", "x"},
        std::vector<std::string>{"--paid", "--yes"}}) {
    const toolstest::ToolRun run = toolstest::runTool("mirel-orders", args);
    // The exit code 2 sets a wrong command line apart from a command that was understood but could
    // not be carried out, which exits with 1.
    EXPECT_EQ(run.exitCode, 2) << args.front();
    EXPECT_THAT(run.err, HasSubstr("usage: mirel-orders"));
  }
}

}  // namespace
