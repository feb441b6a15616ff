#pragma once
// The database file compared with the tables the server expects, read-only:
// nothing is created, migrated or written, not even a journal.
#include <string>

#include "tools/internal/finding.hpp"

namespace tools {

// rootDir/data/db/data.db. Notes for what the server's migration adds at start
// (a missing file, table, column or index); problems for what it cannot mend (a
// missing data/db folder, a file that is not a database, a column of another
// declared type, a missing column the migration takes for present). A warning
// when the product on sale (id 2) is absent: the pre-order page then offers nothing.
void checkDatabase(const std::string& rootDir, Report& report);

}  // namespace tools
