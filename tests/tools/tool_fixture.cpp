/*
 * Gives the tool tests what they work on: finished runs of built programs, throwaway copies of the
 * example site and direct access to a shop database. A test usually copies the site, opens the
 * database under that root so that its tables exist, adds rows, and then runs a tool against it.
 */
#include "tools/tool_fixture.hpp"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/path.hpp"
#include "support/process.hpp"
#include "support/temp_root.hpp"

namespace toolstest {

ToolRun runTool(const std::string& program, const std::vector<std::string>& args) {
  testsupport::Process process(std::string(MIREL_BUILD_DIR) + "/" + program, args);
  ToolRun run;
  if (auto exit = process.wait(std::chrono::seconds(60))) {
    // A program ended by signal 9 is reported as -9, apart from the ordinary exit codes. After a
    // timeout exitCode keeps its initial -1, and the output so far is still collected.
    run.exitCode = exit->signal == 0 ? exit->exitCode : -exit->signal;
  } else {
    ADD_FAILURE() << program << " did not end";
  }
  run.out = process.out();
  run.err = process.err();
  return run;
}

std::string copyExampleSite() {
  namespace fs = std::filesystem;
  const fs::path source = std::string(MIREL_SOURCE_DIR) + "/site";
  const std::string root = testsupport::makeTempDir("tools-site") + "/site";
  fs::create_directory(root);
  // Folders and plain files only: a running example server leaves its socket and
  // database behind in the source tree.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
    // The iterator gives a folder before its contents, so the target folder exists when a file is
    // copied. The prefix test also skips companions of the database such as data.db-wal.
    const fs::path target = root / fs::relative(entry.path(), source);
    if (entry.is_directory()) {
      fs::create_directories(target);
    } else if (entry.is_regular_file() && !entry.path().string().starts_with((source / "data/db/data.db").string())) {
      fs::copy_file(entry.path(), target);
    }
  }
  return root;
}

std::shared_ptr<orders::Store> openShopDatabase(const std::string& rootDir, const base::Clock& clock) {
  orders::StoreOptions options;
  options.statementSink = nullptr;
  options.clock = &clock;
  return orders::GetDB(rootDir, options);
}

void insertProductForSale(const std::string& rootDir) {
  // The products table must exist already.
  execSql(rootDir,
          "INSERT INTO products (id, created_at, updated_at, name, image, description, price) "
          "VALUES (2, '2035-01-01 00:00:00.000000000+00:00', '2035-01-01 00:00:00.000000000+00:00', "
          "'Sola Mira! de cd', '', 'De cd', 1999)");
}

void execSql(const std::string& rootDir, const std::string& sql) {
  SQLite::Database database(base::joinPath(rootDir, orders::kDatabaseFile), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  database.exec(sql);
}

}  // namespace toolstest
