#include "tools/orders_command.hpp"

#include <SQLiteCpp/Exception.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/output.hpp"
#include "base/path.hpp"
#include "db/connection_pool.hpp"
#include "db/shop.hpp"
#include "db/store.hpp"
#include "tools/check_root.hpp"
#include "tools/internal/order_list.hpp"
#include "tools/internal/order_output.hpp"

namespace tools {
namespace {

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
    "  --csv     CSV (RFC 4180, UTF-8, CRLF) instead of a table\n"
    "       mirel-orders [ROOT] --stock [N | unlimited]\n"
    "Shows the copies still for sale, or sets them to N (or no limit).\n";

struct Options {
  std::string root = base::kDefaultRoot;
  bool paidOnly = false;
  bool unsent = false;
  bool csv = false;
  bool help = false;
  bool stock = false;
  std::optional<std::string> newStock;  // "unlimited" or a count, as typed
};

bool isCount(std::string_view text) {
  return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// False for an unknown option or a second root.
bool parseOptions(int argc, char** argv, Options& options) {
  bool rootGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--paid") {
      options.paidOnly = true;
    } else if (arg == "--unsent") {
      options.unsent = true;
    } else if (arg == "--csv") {
      options.csv = true;
    } else if (arg == "--stock") {
      options.stock = true;
      if (i + 1 < argc && (isCount(argv[i + 1]) || std::string_view(argv[i + 1]) == "unlimited")) {
        options.newStock = argv[++i];
      }
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg.starts_with('-') || rootGiven) {
      return false;
    } else {
      options.root = arg;
      rootGiven = true;
    }
  }
  if (options.stock && (options.paidOnly || options.unsent || options.csv)) return false;
  return !(options.paidOnly && options.unsent);
}

std::string stockText(const std::optional<std::int64_t>& stock) {
  return stock ? "stock: " + std::to_string(*stock) + " copies for sale\n" : "stock: no limit\n";
}

// Shows or sets the copies for sale; the file must exist (it is never created).
int runStock(const std::string& path, const Options& options) {
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "mirel-orders: %s: %s\n", path.c_str(), why.c_str());
    return kUnreadable;
  };
  if (::access(path.c_str(), F_OK) != 0) return fail("no database file there");
  try {
    const int mode = options.newStock ? SQLite::OPEN_READWRITE : SQLite::OPEN_READONLY;
    db::StoreOptions quiet;
    quiet.statementSink = nullptr;  // the answer is this tool's only output
    db::Store store(path, db::ConnectionPool::open(path, mode), quiet);
    if (options.newStock) {
      std::optional<std::int64_t> copies;
      if (*options.newStock != "unlimited") copies = std::stoll(*options.newStock);
      db::Status set = db::setStock(store, copies);
      if (!set) {
        return fail(set.error().isRecordNotFound() ? "no product on sale (row 2 of products)"
                                                   : set.error().message());
      }
    }
    db::Result<db::Product> product = db::loadProductForSale(store);
    if (!product) {
      return fail(product.error().isRecordNotFound() ? "no product on sale (row 2 of products)"
                                                     : product.error().message());
    }
    base::plainText(stockText(product.value().Stock));
    return kListed;
  } catch (const SQLite::Exception& e) {
    return fail(e.what());
  }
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
  if (options.help) {
    base::plainText(kUsage);
    return kListed;
  }
  const std::string path = base::joinPath(options.root, db::kDatabaseFile);
  if (options.stock) return runStock(path, options);
  if (options.unsent) return print(path, listUnsent(path), options.csv ? unsentCsv : unsentTable);
  return print(path, listOrders(path, options.paidOnly), options.csv ? ordersCsv : ordersTable);
}

}  // namespace tools
