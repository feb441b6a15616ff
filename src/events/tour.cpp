#include "events/tour.hpp"

#include <fmt/format.h>

#include <string>

#include "base/file.hpp"
#include "base/output.hpp"
#include "base/path.hpp"

namespace events {
namespace {

using namespace std::chrono;

constexpr std::string_view kHeaderMark = "date";
constexpr std::size_t kEventFields = 5;  // date; town; venue; link; flags

Event makeEvent(const MyTime& date, std::vector<std::string>& fields) {
  if (fields.size() < kEventFields) fields.resize(kEventFields);
  Event event;
  event.Date = date;
  event.City = std::move(fields[1]);
  event.Venue = std::move(fields[2]);
  event.Link = std::move(fields[3]);
  event.SetFlags(fields[4]);
  return event;
}

unsigned utcMonth(const MyTime& date) {
  return static_cast<unsigned>(year_month_day{floor<days>(date.instant())}.month());
}

void addToGroup(EventGroups& groups, std::vector<unsigned>& groupMonths, Event event) {
  const unsigned month = utcMonth(event.Date);
  for (std::size_t i = 0; i < groupMonths.size(); ++i) {
    if (groupMonths[i] == month) {
      groups[i].push_back(std::move(event));
      return;
    }
  }
  groupMonths.push_back(month);
  groups.emplace_back().push_back(std::move(event));
}

}  // namespace

bool isOver(const MyTime& date, base::TimePoint now) {
  // Whole seconds on the date's side, so rounding `now` up keeps "later than"
  // exact without converting year-1 dates into the clock's nanosecond range.
  return ceil<seconds>(now) > date.instant() + hours{24};
}

TourReading readTour(std::string_view text, base::TimePoint now) {
  TourReading reading;
  std::vector<unsigned> groupMonths;
  CsvReader reader(text);
  std::vector<std::string> fields;
  for (;;) {
    const CsvStatus status = reader.read(fields);
    if (status == CsvStatus::kEnd) break;
    if (status == CsvStatus::kError) {
      reading.error = reader.error();
      reading.groups.clear();
      break;
    }
    if (fields[0] == kHeaderMark) continue;
    const MyTime date = ParseDate(fields[0]);
    if (isOver(date, now)) continue;
    addToGroup(reading.groups, groupMonths, makeEvent(date, fields));
  }
  return reading;
}

EventGroups getEvents(std::string_view rootDir, std::string_view tour, base::TimePoint now) {
  const std::string path = base::joinPath(rootDir, fmt::format("data/{}_tour.csv", tour));
  std::string text;
  if (const base::FileError error = base::readWholeFile(path, text)) base::fatalLog(error.text(path));
  TourReading reading = readTour(text, now);
  if (reading.error) base::fatalLog(fmt::format("read {}: {}", path, reading.error->text()));
  return std::move(reading.groups);
}

}  // namespace events
