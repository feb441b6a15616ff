#pragma once
// Shared pieces of the tool tests: running the built tools, example roots, and
// shop databases written with the store's own insert functions.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/time_format.hpp"
#include "orders/store.hpp"

namespace toolstest {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs build/<program> with `args` and waits (bounded) for it to end.
ToolRun runTool(const std::string& program, const std::vector<std::string>& args);

// A fresh copy of the example site in a temp folder, without any database file.
std::string copyExampleSite();

// A clock that moves only when told, so that creation order is certain.
class StepClock final : public base::Clock {
 public:
  base::TimePoint now() const override { return now_; }
  void step() { now_ += std::chrono::seconds(1); }

 private:
  base::TimePoint now_ = std::chrono::sys_days(std::chrono::year(2035) / 3 / 1);
};

// Opens (and migrates) rootDir/data/db/data.db with the statement log off.
// `clock` must outlive the store.
std::shared_ptr<orders::Store> openShopDatabase(const std::string& rootDir, const base::Clock& clock);

// Inserts the CD on sale, the products row with id 2.
void insertProductForSale(const std::string& rootDir);

// Runs one statement on rootDir's database file directly.
void execSql(const std::string& rootDir, const std::string& sql);

}  // namespace toolstest
