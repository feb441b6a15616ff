#pragma once
// What mirel-orders changes in the shop's database: an order shipped, buyers
// forgotten, the copies for sale. Each returns the tool's exit status and prints what it did, or
// why not, naming the database file.
#include <optional>
#include <string>

#include "base/time_format.hpp"

namespace tools {

// Records that order `orderId` was shipped now, with `trackCode` (may be
// empty), and that the buyer is owed the mail saying so; then sends that mail
// at once through the settings' mail server as the server sends confirmations.
// A mail that does not go out stays owed: the running server's retry loop
// sends it (within the hour) and `--unsent` lists it. Refuses an order that is
// unknown, not paid or already shipped. 0 when recorded, 1 otherwise.
int shipOrder(const std::string& rootDir, const std::string& orderId, const std::string& trackCode,
              const base::Clock& clock);

// Which buyers to forget: those of `email`, or those of orders shipped more
// than `olderThanDays` days ago.
struct ForgetRequest {
  std::string email;
  std::optional<int> olderThanDays;
  bool confirmed = false;  // --yes: no question asked
};

// Erases name, address and e-mail of the orders `request` names after asking
// on standard input (unless confirmed), keeping amounts and dates. 0 when done
// or nothing matched, 1 when refused or the file cannot be changed.
int forgetBuyers(const std::string& rootDir, const ForgetRequest& request, const base::Clock& clock);

// Shows the copies for sale in the database file at `databasePath` as
// "stock: 12 copies for sale" or "stock: no limit"; with `newStock` ("unlimited"
// or a count of digits) sets them first. The file is never created. Returns
// 0, or 1 with the reason on standard error.
int showOrSetStock(const std::string& databasePath, const std::optional<std::string>& newStock);

}  // namespace tools
