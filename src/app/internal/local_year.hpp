#pragma once
// The year of a time in the host's local time zone, as the pages show it.
#include "base/time_format.hpp"

namespace app {

// The local year of `t`, e.g. 2026. Each thread remembers the bounds of the
// last year it computed, so that calls within that year cost two comparisons
// instead of a conversion under the C library's time-zone lock.
int localYearOf(base::TimePoint t);

}  // namespace app
