#pragma once
// The coming shows of a tour, read from <root>/data/<tour>_tour.csv on every
// call and grouped by month for the home page. No shared state: safe for
// concurrent use.
#include <optional>
#include <string_view>
#include <vector>

#include "base/time_format.hpp"
#include "events/csv_reader.hpp"
#include "events/event.hpp"

namespace events {

// Groups of events of one month number each (any year), in the order their month
// first occurs in the file; events keep file order within a group.
using EventGroups = std::vector<std::vector<Event>>;

// True when the show on `date` is over at `now`: later than its midnight plus 24 hours.
bool isOver(const MyTime& date, base::TimePoint now);

struct TourReading {
  EventGroups groups;             // complete only when error is empty
  std::optional<CsvError> error;  // the reader's fault; nothing should be shown then
};

// The coming shows in the tour file's `text` as of `now`. Header records (first
// field exactly "date"), records whose date does not parse, and shows that are
// over are left out. Records with fewer than five fields read the missing ones
// as empty text.
TourReading readTour(std::string_view text, base::TimePoint now);

// readTour over the tour file of `tour` under `rootDir`. A file that cannot be
// opened or read, or a reader fault, ends the process with a fatal log line.
EventGroups getEvents(std::string_view rootDir, std::string_view tour, base::TimePoint now);

}  // namespace events
