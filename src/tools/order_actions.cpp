/*
 * Changes the shop's database for the command line: records a shipment and mails the buyer, erases
 * buyers' data, or shows and sets the stock. Shipping and forgetting open the file through
 * openForWriting, which also brings its tables up to date, while the stock action opens it
 * directly, and read-only when there is nothing to set. A database error leaves through refuse,
 * which prints the reason and yields exit status 1. A shipment is recorded before its mail is
 * tried, so the outcome of the mail does not alter the exit status.
 */
#include "tools/internal/order_actions.hpp"

#include <SQLiteCpp/Exception.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "app/buyer_mail.hpp"
#include "base/output.hpp"
#include "base/path.hpp"
#include "orders/confirmations.hpp"
#include "orders/connection_pool.hpp"
#include "orders/shipments.hpp"
#include "orders/statements.hpp"
#include "orders/store.hpp"
#include "preorder/confirmation_sender.hpp"
#include "tools/internal/order_list.hpp"

namespace tools {
namespace {

constexpr int kDone = 0;
constexpr int kRefused = 1;

// Returns the failing exit status itself, so that a caller can print the reason and leave in one
// statement.
int refuse(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "mirel-orders: %s: %s\n", path.c_str(), why.c_str());
  return kRefused;
}

constexpr char kNoProduct[] = "no product on sale (row 2 of products)";

// An empty optional is "no limit", which is not the same as zero: a stock of 0 prints "stock: 0
// copies for sale".
std::string stockText(const std::optional<std::int64_t>& stock) {
  return stock ? "stock: " + std::to_string(*stock) + " copies for sale\n" : "stock: no limit\n";
}

// The paid payment row the shipping mail goes with: the order's newest.
orders::Result<orders::MolliePayment> paidPaymentOf(orders::Store& store, const std::string& orderId) {
  // The order is looked up before its payments so that an unknown id keeps its record-not-found
  // error, which shipOrder words as "no such order". Without this step it would have an empty
  // payment list and be called unpaid.
  if (auto order = orders::findOrderWithItems(store, orderId); !order) return base::fail(order.error());
  auto payments = orders::loadPaymentsNewestFirst(store, orderId);
  if (!payments) return base::fail(payments.error());
  // Only the front row counts: an order with an older paid attempt and a newer one in another
  // state is refused. The empty test must come first, as front() needs an element.
  if (payments.value().empty() || payments.value().front().Status != kPaidStatus) {
    return base::fail(orders::Error::failure("the order is not paid; nothing is shipped before it is"));
  }
  return payments.value().front();
}

// Sends the shipping mail owed with payment row `paymentId` now, as the
// server's sender does; false when it stays owed.
bool sendNow(const std::string& rootDir, orders::Store& store, std::uint64_t paymentId, const base::Clock& clock) {
  const auto options = app::buyerMailOptions(rootDir);
  // Settings that give no mail options do not undo the shipment, which is already recorded; the
  // mail just stays owed.
  if (!options) {
    base::logLine(fmt::format("the shipping mail waits for the server: {}", options.error()));
    return false;
  }
  const preorder::ConfirmationSender sender(store, options.value(), rootDir, clock);
  auto owed = orders::loadUnsentConfirmationsOf(store, paymentId);
  auto payment = orders::findPaymentWithOrderByKey(store, paymentId);
  if (!owed || !payment) return false;
  bool sent = false;
  for (orders::ConfirmationMail& mail : owed.value()) {
    // Mails of another kind may be owed for the same payment row; they are passed over here and
    // stay as they are.
    if (mail.Kind != orders::kShippedKind) continue;
    std::optional<mail::SendResult> outcome = sender.attemptIfDue(mail, payment.value());
    // No outcome (no attempt was made) and a failed attempt both count as not sent.
    sent = outcome && *outcome;
  }
  return sent;
}

bool askedYes(const std::string& question) {
  base::plainText(question + " [y/N] ");
  std::string answer;
  // End of input, such as a closed or empty pipe, counts as a no, so nothing is erased without an
  // answer.
  if (!std::getline(std::cin, answer)) return false;
  // The match is exact: an empty line, "Yes" or "y " with a trailing blank all mean no. "j" and
  // "ja" are the Dutch forms.
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "j" || answer == "ja";
}

}  // namespace

int shipOrder(const std::string& rootDir, const std::string& orderId, const std::string& trackCode,
              const base::Clock& clock) {
  const std::string path = base::joinPath(rootDir, orders::kDatabaseFile);
  // The id is parsed before the file is opened, so a mistyped one is refused without the table
  // update that openForWriting performs.
  const std::optional<base::Uuid> id = base::Uuid::parse(orderId);
  if (!id) return refuse(path, fmt::format("\"{}\" is not an order id", orderId));
  std::string error;
  std::unique_ptr<orders::Store> store = openForWriting(path, error);
  if (!store) return refuse(path, error);
  auto shipped = orders::findShipment(*store, *id);
  if (!shipped) return refuse(path, shipped.error().message());
  // A second run for the same order stops here, which keeps the first shipping time and track code
  // and owes the buyer no second mail.
  if (shipped.value()) {
    return refuse(path, fmt::format("order {} was shipped at {} already", orderId, shipped.value()->CreatedAt.logText()));
  }
  auto payment = paidPaymentOf(*store, orderId);
  if (!payment) {
    return refuse(path, payment.error().isRecordNotFound() ? "no such order" : payment.error().message());
  }
  // From here on the order counts as shipped. The payment's key goes along because the mail is
  // owed against that payment row, and sendNow finds it again by the same key.
  auto recorded = orders::recordShipment(*store, *id, trackCode, payment.value().ID);
  if (!recorded) return refuse(path, recorded.error().message());
  const bool sent = sendNow(rootDir, *store, payment.value().ID, clock);
  base::plainLine(fmt::format("order {} shipped at {}{}; {}", orderId, recorded.value().CreatedAt.logText(),
                              trackCode.empty() ? "" : " with track code " + trackCode,
                              sent ? "the buyer has been told"
                                   : "the mail to the buyer is owed and goes out with the server's next attempt"));
  return kDone;
}

int forgetBuyers(const std::string& rootDir, const ForgetRequest& request, const base::Clock& clock) {
  const std::string path = base::joinPath(rootDir, orders::kDatabaseFile);
  std::string error;
  std::unique_ptr<orders::Store> store = openForWriting(path, error);
  if (!store) return refuse(path, error);
  orders::BuyerSelection selection;
  selection.email = request.email;
  if (request.olderThanDays) {
    // The cutoff is an exact span of 24-hour days back from the clock's present time, not a
    // calendar midnight: with 30 days, an order shipped 29 days and 23 hours ago is not yet past
    // it.
    selection.shippedBefore = orders::DateTime::local(clock.now() - std::chrono::days(*request.olderThanDays));
  }
  // This local has the name of the namespace, yet `orders::` below still reaches the namespace,
  // because a name before `::` is looked up only among namespaces and types.
  auto orders = orders::ordersToForget(*store, selection);
  if (!orders) return refuse(path, orders.error().message());
  const std::string whose = request.olderThanDays
                                ? fmt::format("shipped more than {} days ago", *request.olderThanDays)
                                : fmt::format("of {}", request.email);
  // Finding nothing to erase is a success, so a scheduled run with no matches exits with 0.
  if (orders.value().empty()) {
    base::plainLine(fmt::format("no order {} keeps a buyer's name, address or e-mail", whose));
    return kDone;
  }
  const std::string question = fmt::format(
      "Erase name, address and e-mail from {} order(s) {}? Amounts and dates stay.", orders.value().size(), whose);
  // With `confirmed` set the question is neither printed nor read from standard input. A no gives
  // exit status 1, so a script can tell it from an erasure.
  if (!request.confirmed && !askedYes(question)) {
    base::plainLine("nothing erased");
    return kRefused;
  }
  // Erases the very list that was counted in the question, rather than selecting again, so an
  // order that came to match while the user was thinking is not included.
  auto forgotten = orders::forgetBuyers(*store, orders.value());
  if (!forgotten) return refuse(path, forgotten.error().message());
  base::plainLine(fmt::format("erased the buyer's data from {} order(s)", forgotten.value()));
  return kDone;
}

int showOrSetStock(const std::string& databasePath, const std::optional<std::string>& newStock) {
  // Checked first so that a missing file gets a plain message instead of SQLite's own; the open
  // modes below have no create flag either.
  if (::access(databasePath.c_str(), F_OK) != 0) return refuse(databasePath, "no database file there");
  try {
    const int mode = newStock ? SQLite::OPEN_READWRITE : SQLite::OPEN_READONLY;
    orders::StoreOptions quiet;
    quiet.statementSink = nullptr;  // the answer is this tool's only output
    orders::Store store(databasePath, orders::ConnectionPool::open(databasePath, mode), quiet);
    if (newStock) {
      std::optional<std::int64_t> copies;
      // "unlimited" leaves `copies` empty, which stores no limit; "12" becomes 12. The caller must
      // already have checked that any other text is a count that fits in 64 bits.
      if (*newStock != "unlimited") copies = std::stoll(*newStock);
      if (orders::Status set = orders::setStock(store, copies); !set) {
        return refuse(databasePath, set.error().isRecordNotFound() ? kNoProduct : set.error().message());
      }
    }
    // Read back after the change, so the line printed shows what the database now holds, not what
    // was asked for.
    orders::Result<orders::Product> product = orders::loadProductForSale(store);
    if (!product) {
      return refuse(databasePath, product.error().isRecordNotFound() ? kNoProduct : product.error().message());
    }
    base::plainText(stockText(product.value().Stock));
    return kDone;
  } catch (const SQLite::Exception& e) {
    return refuse(databasePath, e.what());
  }
}

}  // namespace tools
