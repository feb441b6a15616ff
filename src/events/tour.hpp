#pragma once
// The shows of a tour file and the coming ones among them. The text is parsed
// once into every show it holds; which shows are still to come is decided per
// clock reading, so one parse serves every request until the file changes.
// Pure functions: safe for concurrent use.
#include <cstddef>
#include <string>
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

struct TourParse {
  // File order. Header records (first field exactly "date") and records whose
  // date does not parse are left out; the latter would never be shown.
  std::vector<Event> shows;
  // Records that could not be read, and records left out for their date, in
  // file order; each is passed over.
  std::vector<CsvError> faults;
  std::size_t goodRecords = 0;   // records read well, headers included
};

// Every show in the tour file's `text`, each with its Slug. Records with fewer
// than five fields read the missing ones as empty text.
TourParse parseTour(std::string_view text);

// The shows among `shows` that are not over at `now`, grouped by month.
EventGroups comingShows(const std::vector<Event>& shows, base::TimePoint now);

// The last instant at which comingShows(shows, t) for t >= now still gives what
// it gives at `now`: the end of the first listed show to end. TimePoint::max()
// when no listed show will end.
base::TimePoint comingShowsUnchangedUntil(const std::vector<Event>& shows, base::TimePoint now);

// The show among `shows` whose Slug is `slug`, or nullptr.
const Event* findShow(const std::vector<Event>& shows, std::string_view slug);

// rootDir/data/<tour>_tour.csv.
std::string tourFilePath(std::string_view rootDir, std::string_view tour);

}  // namespace events
