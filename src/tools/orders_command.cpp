/*
 * Turns the command line into one Options value and carries out the single action it names.
 * parseOptions walks the arguments, parseOption handles one option together with its value, and
 * choose refuses a second action or filter. Combinations are judged once the whole line has been
 * read, since options may come in any order. runOrdersCommand then hands shipping, forgetting and
 * stock to their own functions, or fetches a listing and lets print render it or report why it
 * could not be read.
 */
#include "tools/orders_command.hpp"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/output.hpp"
#include "base/path.hpp"
#include "base/time_format.hpp"
#include "orders/store.hpp"
#include "tools/check_root.hpp"
#include "tools/internal/order_actions.hpp"
#include "tools/internal/order_list.hpp"
#include "tools/internal/order_output.hpp"

namespace tools {
namespace {

// Exit statuses of the command; a request for help also ends with kListed.
constexpr int kListed = 0;
constexpr int kUnreadable = 1;
constexpr int kBadUsage = 2;

// Goes to standard error when the arguments are refused and to standard output for --help. The
// option names and combinations here have to be kept in step with parseOption and parseOptions by
// hand.
constexpr char kUsage[] =
    "usage: mirel-orders [ROOT] [--paid | --unsent | --shipped | --unshipped] [--csv [--sep ';' | --excel]]\n"
    "       mirel-orders [ROOT] --ship ORDER [--track CODE]\n"
    "       mirel-orders [ROOT] (--forget EMAIL | --forget-older-than DAYS) [--yes]\n"
    "Lists the pre-orders in ROOT/data/db/data.db (default root /var/www/mirelnew)\n"
    "with the state of their newest payment and their shipping, read-only.\n"
    "  --paid       only the orders whose newest payment is paid\n"
    "  --unshipped  only the paid orders not shipped yet: the CDs still to send\n"
    "  --shipped    only the orders shipped\n"
    "  --unsent     instead, the paid orders whose confirmation mail is not sent yet,\n"
    "               with the attempts so far, the next one and the last error\n"
    "  --csv        CSV (RFC 4180, UTF-8, CRLF) instead of a table\n"
    "  --sep ';'    CSV separated by semicolons, amounts with a decimal comma and a\n"
    "               byte-order mark: what a spreadsheet in a Dutch locale opens as is\n"
    "  --excel      the same as --sep ';'\n"
    "  --ship ORDER records that the order was shipped now and mails the buyer\n"
    "               (templates/shipped.email); --track CODE adds the track-and-trace code\n"
    "  --forget EMAIL  erases name, address and e-mail from that buyer's orders,\n"
    "               keeping amounts and dates; asks first unless --yes is given\n"
    "  --forget-older-than DAYS  the same for every order shipped more than DAYS ago\n"
    "       mirel-orders [ROOT] --stock [N | unlimited]\n"
    "  --stock      shows the copies still for sale, or sets them to N (or no limit)\n";

// kList doubles as "no action chosen yet", which choose relies on.
enum class Action { kList, kUnsent, kShip, kForget, kStock };

// The defaults describe a bare call: a table of all orders under the default root. Empty strings
// and an empty optional mean "not given", so the parser refuses empty values for --track, --ship
// and --forget.
struct Options {
  std::string root = base::kDefaultRoot;
  Action action = Action::kList;
  OrderFilter filter = OrderFilter::kAll;
  bool csv = false;
  CsvStyle style;
  std::string order;
  std::string trackCode;
  ForgetRequest forget;
  bool help = false;
  std::optional<std::string> newStock;  // "unlimited" or a count, as typed
};

// Decides whether the argument after --stock is its value or something else, such as the root:
// "--stock 25" sets 25 copies, while "--stock /srv/site" shows the stock of that root. The limit
// of nine digits keeps the later conversion to a number from overflowing.
bool isStockValue(std::string_view text) {
  if (text == "unlimited") return true;
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The value after option argv[i], or nullopt when none follows.
std::optional<std::string_view> valueAfter(int argc, char** argv, int& i) {
  if (i + 1 >= argc) return std::nullopt;
  // Moves the caller's index onto the value, so that the loop in parseOptions does not read it
  // again as an option or a root.
  return std::string_view(argv[++i]);
}

// The whole text must be a number from 0 up that fits an int. "30" gives 30; "30d" stops before
// the end, "-1" is below zero and an empty text has no digits, so these give nullopt.
std::optional<int> days(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// Sets one listing filter or action; false when another was set already.
bool choose(Options& options, Action action, OrderFilter filter = OrderFilter::kAll) {
  // Detects an earlier choice by its difference from the defaults, so "--paid --shipped" fails at
  // the second option, and so does "--paid --paid".
  if (options.action != Action::kList || options.filter != OrderFilter::kAll) return false;
  options.action = action;
  options.filter = filter;
  return true;
}

// Returns true so that parseOption can use it directly as its result.
bool useSemicolons(Options& options) {
  options.style = CsvStyle{';', true, true};
  return true;
}

// One option at argv[i] (with its value); false when it is unknown or misused.
bool parseOption(int argc, char** argv, int& i, Options& options) {
  const std::string_view arg = argv[i];
  if (arg == "--paid") return choose(options, Action::kList, OrderFilter::kPaid);
  if (arg == "--shipped") return choose(options, Action::kList, OrderFilter::kShipped);
  if (arg == "--unshipped") return choose(options, Action::kList, OrderFilter::kUnshipped);
  if (arg == "--unsent") return choose(options, Action::kUnsent);
  // The assignment itself yields true, which reports the option as accepted; --yes and --help work
  // the same way.
  if (arg == "--csv") return options.csv = true;
  if (arg == "--excel") return useSemicolons(options);
  if (arg == "--yes") return options.forget.confirmed = true;
  if (arg == "--help") return options.help = true;
  if (arg == "--stock") {
    // The value is optional: without one the stock is only shown.
    if (i + 1 < argc && isStockValue(argv[i + 1])) options.newStock = argv[++i];
    return choose(options, Action::kStock);
  }
  // The options from here on need a value. An unknown option also gets this far and is refused
  // either way: here when it comes last, otherwise at the final return.
  const std::optional<std::string_view> value = valueAfter(argc, argv, i);
  if (!value) return false;
  // A comma is accepted and leaves the style as it is; any separator other than these two is bad
  // usage.
  if (arg == "--sep") return (*value == ";" && useSemicolons(options)) || *value == ",";
  if (arg == "--track") return !(options.trackCode = *value).empty();
  if (arg == "--ship") return !(options.order = *value).empty() && choose(options, Action::kShip);
  if (arg == "--forget") return !(options.forget.email = *value).empty() && choose(options, Action::kForget);
  if (arg == "--forget-older-than") {
    options.forget.olderThanDays = days(*value);
    // Tests whether a number was parsed, not its size, so 0 days is accepted.
    return options.forget.olderThanDays && choose(options, Action::kForget);
  }
  return false;
}

// False for an unknown option, a second root or options that do not go together.
bool parseOptions(int argc, char** argv, Options& options) {
  bool rootGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with('-')) {
      if (!parseOption(argc, argv, i, options)) return false;
    } else if (rootGiven) {
      return false;
    } else {
      options.root = arg;
      rootGiven = true;
    }
  }
  // These checks wait until the loop is done, because --track may stand before --ship and --yes
  // before --forget.
  if (!options.trackCode.empty() && options.action != Action::kShip) return false;
  if (options.forget.confirmed && options.action != Action::kForget) return false;
  if (options.action == Action::kStock && options.csv) return false;
  // A separator other than the comma has meaning only in CSV, so --excel or --sep ';' without
  // --csv is refused.
  return options.style.separator == ',' || options.csv;
}

// Prints the listing of the database at `path`; returns the exit status. Every
// error names the file, since the operator may have several roots.
template <class Listing, class Render>
int print(const std::string& path, const Listing& listing, Render render) {
  // A template because the order and unsent listings are rendered by different functions; render
  // runs only when the listing was read.
  if (!listing) {
    std::fprintf(stderr, "mirel-orders: %s: %s\n", path.c_str(), listing.error().c_str());
    return kUnreadable;
  }
  base::plainText(render(listing.value()));
  return kListed;
}

}  // namespace

int runOrdersCommand(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return kBadUsage;
  }
  // Help wins over any action given with it, so "--ship X --help" ships nothing. The line must
  // still parse, though: a misused option next to --help ends in bad usage above.
  if (options.help) {
    base::plainText(kUsage);
    return kListed;
  }
  const std::string path = base::joinPath(options.root, orders::kDatabaseFile);
  const CsvStyle& style = options.style;
  // Each case but kList returns by itself; the plain listing follows the switch because it alone
  // uses the filter.
  switch (options.action) {
    case Action::kShip:
      return shipOrder(options.root, options.order, options.trackCode, base::systemClock());
    case Action::kForget:
      return forgetBuyers(options.root, options.forget, base::systemClock());
    case Action::kStock:
      return showOrSetStock(path, options.newStock);
    case Action::kUnsent:
      if (options.csv) return print(path, listUnsent(path), [&](const auto& rows) { return unsentCsv(rows, style); });
      return print(path, listUnsent(path), unsentTable);
    case Action::kList:
      break;
  }
  const OrderListing listing = listOrders(path, options.filter);
  if (options.csv) return print(path, listing, [&](const auto& rows) { return ordersCsv(rows, style); });
  return print(path, listing, ordersTable);
}

}  // namespace tools
