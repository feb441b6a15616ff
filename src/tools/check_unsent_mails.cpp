/*
 * Counts the paid orders in the unsent listing that have waited too long for their confirmation
 * mail, and sums them up in a single warning.
 */
#include "tools/internal/checks.hpp"

#include <fmt/format.h>

#include "base/path.hpp"
#include "orders/store.hpp"
#include "tools/internal/order_list.hpp"

namespace tools {

void checkUnsentMails(const std::string& rootDir, Report& report, base::TimePoint now) {
  const std::string path = base::joinPath(rootDir, orders::kDatabaseFile);
  const UnsentListing unsent = listUnsent(path);
  // A database that cannot be read is the database check's finding.
  if (!unsent) return;
  std::size_t overdue = 0;
  for (const UnsentRow& row : unsent.value()) {
    // Strictly more than the limit: 61 minutes counts, exactly 60 does not, and neither does a
    // payment time later than now.
    if (now - row.paidAt.instant() > kOverdueConfirmation) ++overdue;
  }
  if (overdue == 0) return;
  report.warning(path, fmt::format("{} paid order(s) have waited more than an hour for their "
                                   "confirmation mail; mirel-orders --unsent shows why",
                                   overdue));
}

}  // namespace tools
