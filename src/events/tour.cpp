#include "events/tour.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "base/path.hpp"
#include "base/unicode.hpp"

namespace events {
namespace {

using namespace std::chrono;

constexpr std::string_view kHeaderMark = "date";
constexpr std::size_t kEventFields = 5;  // date; town; venue; link; flags
constexpr hours kShowDay{24};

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

bool isAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// "2035-10-04-den-haag": the date, then the town lower-cased with every run of
// other ASCII bytes as one "-". Letters beyond ASCII stay; addresses carry them
// percent-encoded.
std::string showSlug(const Event& event) {
  std::string slug;
  event.Date.appendIsoDate(slug);
  bool dash = true;  // a dash stands before the town
  for (char c : base::toLowerUtf8(event.City)) {
    if (isAsciiAlnum(c) || static_cast<unsigned char>(c) >= 0x80) {
      if (dash) slug += '-';
      slug += c;
      dash = false;
    } else {
      dash = true;
    }
  }
  return slug;
}

unsigned utcMonth(const MyTime& date) {
  return static_cast<unsigned>(year_month_day{floor<days>(date.instant())}.month());
}

void addToGroup(EventGroups& groups, std::vector<unsigned>& groupMonths, const Event& event) {
  const unsigned month = utcMonth(event.Date);
  for (std::size_t i = 0; i < groupMonths.size(); ++i) {
    if (groupMonths[i] == month) {
      groups[i].push_back(event);
      return;
    }
  }
  groupMonths.push_back(month);
  groups.emplace_back().push_back(event);
}

}  // namespace

bool isOver(const MyTime& date, base::TimePoint now) {
  // Whole seconds on the date's side, so rounding `now` up keeps "later than"
  // exact without converting year-1 dates into the clock's nanosecond range.
  return ceil<seconds>(now) > date.instant() + kShowDay;
}

TourParse parseTour(std::string_view text) {
  TourParse parse;
  std::map<std::string, int, std::less<>> slugsSeen;
  CsvReader reader(text);
  std::vector<std::string> fields;
  for (;;) {
    const CsvRead read = reader.read(fields);
    if (!read) {
      parse.faults.push_back(read.error());
      continue;
    }
    if (!read.value()) break;
    ++parse.goodRecords;
    if (fields[0] == kHeaderMark) continue;
    MyTime date;
    if (const base::Status<DateError> parsed = date.ParseDate(fields[0]); !parsed) {
      parse.faults.push_back({reader.recordLine(), 0, parsed.error().text});
      continue;
    }
    Event& show = parse.shows.emplace_back(makeEvent(date, fields));
    show.Slug = showSlug(show);
    if (const int seen = slugsSeen[show.Slug]++; seen > 0) show.Slug += fmt::format("-{}", seen + 1);
  }
  return parse;
}

EventGroups comingShows(const std::vector<Event>& shows, base::TimePoint now) {
  EventGroups groups;
  std::vector<unsigned> groupMonths;
  for (const Event& show : shows) {
    if (!isOver(show.Date, now)) addToGroup(groups, groupMonths, show);
  }
  return groups;
}

base::TimePoint comingShowsUnchangedUntil(const std::vector<Event>& shows, base::TimePoint now) {
  // In whole seconds: a date far ahead does not fit the clock's nanosecond range.
  const sys_seconds lastRepresentable = floor<seconds>(base::TimePoint::max());
  sys_seconds until = lastRepresentable;
  for (const Event& show : shows) {
    if (isOver(show.Date, now)) continue;
    // Listed through the last instant of the 24 hours after its midnight.
    until = std::min(until, show.Date.instant() + kShowDay);
  }
  if (until == lastRepresentable) return base::TimePoint::max();
  return base::TimePoint{until};
}

const Event* findShow(const std::vector<Event>& shows, std::string_view slug) {
  for (const Event& show : shows) {
    if (show.Slug == slug) return &show;
  }
  return nullptr;
}

std::string tourFilePath(std::string_view rootDir, std::string_view tour) {
  return base::joinPath(rootDir, fmt::format("data/{}_tour.csv", tour));
}

}  // namespace events
