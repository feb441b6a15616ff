#pragma once
// The RFC 5322 date form of the "Date" header.
#include "base/time_format.hpp"

#include <string>

namespace mail {

// "Tue, 05 Apr 2022 14:03:09 +0200": English names, the host's local time zone and
// its numeric offset at `t`. Independent of the process locale.
std::string formatMailDate(base::TimePoint t);

}  // namespace mail
