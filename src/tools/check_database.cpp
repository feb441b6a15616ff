/*
 * Compares the shop's SQLite file with the table schemas the server works with, and counts paid
 * orders whose confirmation mail is late. checkDatabase deals with a missing file first, then
 * opens the file read-only and hands one Catalogue to the checks of tables, columns and the
 * product row. Differences the server mends at start become notes, the ones it would leave become
 * problems. An SQLite exception that gets past these checks ends them with a stop finding.
 * checkUnsentMails stands apart: it gets its rows from listUnsent and stays silent when that
 * listing fails.
 */
#include "tools/internal/checks.hpp"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include <map>
#include <optional>

#include "base/path.hpp"
#include "base/unicode.hpp"
#include "orders/connection_pool.hpp"
#include "orders/store.hpp"
#include "orders/table.hpp"
#include "orders/tables.hpp"
#include "tools/internal/order_list.hpp"

namespace tools {
namespace {

constexpr char kDatabaseFolder[] = "data/db";
// Goes into the index name that checkTable looks for; hasProductForSale spells the same column out
// in its own SQL.
constexpr std::string_view kSoftDeleteColumn = "deleted_at";

// stat() follows symbolic links, and a failure of whatever kind counts as the file not being
// there.
bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}


struct StoredColumn {
  std::string type;  // the declared type name, without constraints
  bool inKey = false;
};

// The declared type as SQLite reports it for a column: the constraint words of
// the auto-increment key are not part of it.
std::string_view typeName(std::string_view declaredType) {
  // The leading space belongs to the suffix, so "integer primary key autoincrement" becomes
  // "integer" with nothing trailing. The match is case-sensitive.
  constexpr std::string_view kKeyWords = " primary key autoincrement";
  if (declaredType.ends_with(kKeyWords)) declaredType.remove_suffix(kKeyWords.size());
  return declaredType;
}

// Read-only questions about one database file; every one may throw SQLite::Exception.
class Catalogue {
 public:
  // Borrows the connection, which has to outlive this object.
  explicit Catalogue(SQLite::Database& database) : database_(database) {}

  bool hasTable(std::string_view table) {
    return count("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                 {std::string(table)}) > 0;
  }

  // The table's columns by name, as SQLite reports them.
  std::map<std::string, StoredColumn> columns(std::string_view table) {
    // A table that does not exist gives no rows and so an empty map, not an exception.
    std::map<std::string, StoredColumn> out;
    SQLite::Statement query(database_, "SELECT name, type, pk FROM pragma_table_info(?)");
    query.bind(1, std::string(table));
    while (query.executeStep()) {
      out[query.getColumn(0).getString()] = {query.getColumn(1).getString(),
                                             query.getColumn(2).getInt() > 0};
    }
    return out;
  }

  // The server's migration test for a column, which matches the stored
  // definition texts with LIKE rather than reading the columns.
  bool migrationSeesColumn(std::string_view table, std::string_view column) {
    // For column "id" the patterns are %"id" % and %id %. The second also matches a definition
    // that holds "product_id integer", so the answer can be yes for a column the table lacks;
    // checkColumns relies on getting exactly this answer. It has to stay the same test as the
    // server's, not become a stricter one.
    const std::string name(column);
    return count("SELECT count(*) FROM sqlite_master WHERE tbl_name = ? AND (sql LIKE ? OR sql LIKE ?)",
                 {std::string(table), "%\"" + name + "\" %", "%" + name + " %"}) > 0;
  }

  bool migrationSeesIndex(std::string_view table, const std::string& index) {
    // Looks for the index name unquoted between INDEX and ON, in the definitions stored for this
    // table.
    return count("SELECT count(*) FROM sqlite_master WHERE tbl_name = ? AND sql LIKE ?",
                 {std::string(table), "%INDEX " + index + " ON%"}) > 0;
  }

  bool hasProductForSale() {
    // A soft-deleted row, one with deleted_at set, does not count as being for sale.
    return count("SELECT count(*) FROM \"products\" WHERE \"deleted_at\" IS NULL AND id = 2", {}) > 0;
  }

  // Runs a counting query with the values bound in order. The SQL needs one question mark for each
  // value: binding one too many throws, and a mark left unbound is compared as NULL.
  std::int64_t count(const char* sql, std::initializer_list<std::string> values) {
    SQLite::Statement query(database_, sql);
    // SQLite numbers its parameters from 1.
    int index = 1;
    for (const std::string& value : values) query.bind(index++, value);
    return query.executeStep() ? query.getColumn(0).getInt64() : 0;
  }

 private:
  SQLite::Database& database_;
};

// Walks the expected columns and gives each at most one finding: missing, then wrong type, then
// not in the key. Columns that the file has beyond the schema are not mentioned.
void checkColumns(const std::string& path, const orders::TableSchema& table, Catalogue& catalogue,
                  Report& report) {
  const std::map<std::string, StoredColumn> present = catalogue.columns(table.name);
  for (const orders::ColumnSchema& column : table.columns) {
    // The schema's first column is taken to be its key, so the order of table.columns matters.
    const bool isKey = column.name == table.columns.front().name;
    auto found = present.find(std::string(column.name));
    if (found == present.end()) {
      // The column is really absent here, and what the migration believes decides how bad that is.
      // If its text match is fooled, the column stays missing after a start, hence a problem;
      // otherwise the start adds it and a note is enough.
      if (catalogue.migrationSeesColumn(table.name, column.name)) {
        report.problem(path, fmt::format("table {} lacks column {}, and the server's migration takes it "
                                         "for present and would not add it",
                                         table.name, column.name));
      } else {
        report.note(path, fmt::format("table {} lacks column {}; the server adds it at start", table.name,
                                      column.name));
      }
    } else if (base::toLowerUtf8(found->second.type) != typeName(column.declaredType)) {
      // The stored type was lowercased for the comparison, so INTEGER in the file equals integer
      // in the schema. The schema's side is not folded and has to be written in lower case. The
      // message shows both texts unfolded.
      report.problem(path, fmt::format("column {}.{} is declared \"{}\", the server expects \"{}\"",
                                       table.name, column.name, found->second.type, column.declaredType));
    } else if (isKey && !found->second.inKey) {
      report.problem(path, fmt::format("column {}.{} is not the table's primary key", table.name,
                                       column.name));
    }
  }
}

void checkTable(const std::string& path, const orders::TableSchema& table, Catalogue& catalogue,
                Report& report) {
  if (!catalogue.hasTable(table.name)) {
    report.note(path, fmt::format("table {} is missing; the server creates it at start", table.name));
    // Going on would add a finding for each column of a table that is simply not there yet.
    return;
  }
  checkColumns(path, table, catalogue, report);
  // For the table products this gives idx_products_deleted_at.
  const std::string index = fmt::format("idx_{}_{}", table.name, kSoftDeleteColumn);
  if (!catalogue.migrationSeesIndex(table.name, index)) {
    report.note(path, fmt::format("index {} is missing; the server creates it at start", index));
  }
}

void checkProductForSale(const std::string& path, Catalogue& catalogue, Report& report) {
  bool found = false;
  try {
    found = catalogue.hasProductForSale();
  } catch (const SQLite::Exception&) {
    return;  // the table's own findings say why it cannot be read
  }
  if (!found) {
    report.warning(path, "products has no row with id 2, the CD on sale; the pre-order page offers "
                         "nothing");
  }
}

}  // namespace

void checkDatabase(const std::string& rootDir, Report& report) {
  const std::string path = base::joinPath(rootDir, orders::kDatabaseFile);
  // A read-only open does not create a file and would throw, so a missing one is sorted out
  // beforehand: harmless if its folder exists, fatal if not.
  if (!exists(path)) {
    const std::string folder = base::joinPath(rootDir, kDatabaseFolder);
    if (isFolder(folder)) {
      report.note(path, "the database file does not exist yet; the server creates it at start");
    } else {
      report.stop(folder, "the database folder is missing; the server could not create the database "
                             "and would not start");
    }
    return;
  }
  try {
    // Waits like the server does while a running server holds the write lock.
    SQLite::Database database(path, SQLite::OPEN_READONLY, orders::kBusyTimeoutMs);
    Catalogue catalogue(database);
    // SQLite reads the file only when a first query needs it. This one makes a file that is not a
    // database throw here, before a table is looked at.
    catalogue.count("SELECT count(*) FROM sqlite_master", {});
    const std::vector<orders::TableSchema> tables = orders::shopSchemas();
    for (const orders::TableSchema& table : tables) checkTable(path, table, catalogue, report);
    // The first schema decides whether the product query runs, while the query itself names
    // products, so the order of shopSchemas() counts here.
    if (catalogue.hasTable(tables.front().name)) checkProductForSale(path, catalogue, report);
  } catch (const SQLite::Exception& e) {
    // Findings added before the exception stay in the report next to this one.
    report.stop(path, fmt::format("the database cannot be read ({}); the server would not start",
                                     e.what()));
  }
}

void checkUnsentMails(const std::string& rootDir, Report& report, base::TimePoint now) {
  const std::string path = base::joinPath(rootDir, orders::kDatabaseFile);
  const UnsentListing unsent = listUnsent(path);
  // A database that cannot be read is the database check's finding.
  if (!unsent) return;
  std::size_t overdue = 0;
  for (const UnsentRow& row : unsent.value()) {
    // An order paid exactly kOverdueConfirmation ago is not yet overdue. The warning below says
    // "an hour" in words and has to change along with that constant.
    if (now - row.paidAt.instant() > kOverdueConfirmation) ++overdue;
  }
  if (overdue == 0) return;
  report.warning(path, fmt::format("{} paid order(s) have waited more than an hour for their "
                                   "confirmation mail; mirel-orders --unsent shows why",
                                   overdue));
}

}  // namespace tools
