/*
 * Runs the command from arguments to exit status. parseOptions fills Options, the root is joined
 * with the database's relative path, and the flags choose one listing and one renderer, which
 * print brings together. The listing is complete before output begins, so a failed read leaves
 * standard output empty and puts its reason on standard error.
 */
#include "tools/orders_command.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "base/output.hpp"
#include "base/path.hpp"
#include "db/store.hpp"
#include "tools/check_root.hpp"
#include "tools/internal/order_list.hpp"
#include "tools/internal/order_output.hpp"

namespace tools {
namespace {

// The exit statuses. kListed also covers --help and a listing without rows.
constexpr int kListed = 0;
constexpr int kUnreadable = 1;
constexpr int kBadUsage = 2;

constexpr char kUsage[] =
    "usage: mirel-orders [ROOT] [--paid | --unsent] [--csv]\n"
    "Lists the pre-orders in ROOT/data/db/data.db (default root /var/www/mirelnew)\n"
    "with the state of their newest payment, read-only.\n"
    "  --paid    only the orders whose newest payment is paid\n"
    "  --unsent  instead, the paid orders whose confirmation mail is not sent yet,\n"
    "            with the attempts so far, the next one and the last error\n"
    "  --csv     CSV (RFC 4180, UTF-8, CRLF) instead of a table\n";

struct Options {
  std::string root = base::kDefaultRoot;
  bool paidOnly = false;
  bool unsent = false;
  bool csv = false;
  bool help = false;
};

// False for an unknown option or a second root.
bool parseOptions(int argc, char** argv, Options& options) {
  // Kept apart from options.root, which already holds the default and so cannot show whether a
  // root was given.
  bool rootGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--paid") {
      options.paidOnly = true;
    } else if (arg == "--unsent") {
      options.unsent = true;
    } else if (arg == "--csv") {
      options.csv = true;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg.starts_with('-') || rootGiven) {
      return false;
    } else {
      options.root = arg;
      rootGiven = true;
    }
  }
  // Checked after the loop so that the order of the two flags does not matter. The pair is refused
  // even next to --help.
  return !(options.paidOnly && options.unsent);
}

// Prints the listing of the database at `path`; returns the exit status. Every
// error names the file, since the operator may have several roots.
template <class Listing, class Render>
int print(const std::string& path, const Listing& listing, Render render) {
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
  // Answered before the path is built, so help works without a database.
  if (options.help) {
    base::plainText(kUsage);
    return kListed;
  }
  const std::string path = base::joinPath(options.root, db::kDatabaseFile);
  // paidOnly is false here, since parseOptions refuses it together with unsent. The renderer is
  // picked as a function and called by print only when the listing succeeded.
  if (options.unsent) return print(path, listUnsent(path), options.csv ? unsentCsv : unsentTable);
  return print(path, listOrders(path, options.paidOnly), options.csv ? ordersCsv : ordersTable);
}

}  // namespace tools
