#pragma once
// Paid orders whose confirmation mail is overdue, read from the database file
// without writing to it.
#include <chrono>
#include <string>

#include "base/time_format.hpp"
#include "tools/internal/finding.hpp"

namespace tools {

// The retry loop's first attempts fall within the hour; a mail still unsent after
// it means the mail server refuses or no server is running to send it.
inline constexpr std::chrono::hours kOverdueConfirmation{1};

// A warning naming the count of confirmation mails not sent although their
// payment became paid more than kOverdueConfirmation before `now`. Silent when
// the database cannot be read (the database check reports that).
void checkUnsentMails(const std::string& rootDir, Report& report,
                      base::TimePoint now = base::systemClock().now());

}  // namespace tools
