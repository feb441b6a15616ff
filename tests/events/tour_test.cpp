/*
 * Checks the path from tour text to the shows a visitor gets: parseTour splits the text into shows
 * and faults, and comingShows then keeps the shows that are not yet over at a given time and
 * groups them by month. Tests on clean input go through readOk, which runs both steps and expects
 * no faults; tests on faulty input call parseTour themselves and compare the fault texts. The
 * current time is passed in as a value, so no test depends on the real clock.
 */
#include "events/tour.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>


namespace {

using namespace std::chrono;

constexpr std::string_view kHeader = "date;city;venue;link;flags\n";

// The sum carries nanoseconds, so a case can sit one nanosecond past a boundary without being
// rounded back onto it.
base::TimePoint at(int y, unsigned m, unsigned d, nanoseconds sinceMidnight = {}) {
  return base::TimePoint{sys_days{year{y} / month{m} / day{d}}} + sinceMidnight;
}

// Each group as its dates' short display forms, for compact expectations.
std::vector<std::vector<std::string>> shownDates(const events::EventGroups& groups) {
  std::vector<std::vector<std::string>> shown;
  for (const auto& group : groups) {
    // The reference stays valid while the dates are added, because the outer vector does not grow
    // until the next group.
    auto& dates = shown.emplace_back();
    for (const auto& event : group) event.Date.appendFormat(dates.emplace_back());
  }
  return shown;
}

// The message after the check is evaluated only when the check fails, so front() is not called on
// an empty list. A fault does not end the helper: it still returns the groups for the caller's own
// checks.
events::EventGroups readOk(const std::string& text, base::TimePoint now) {
  const events::TourParse parse = events::parseTour(text);
  EXPECT_TRUE(parse.faults.empty()) << parse.faults.front().text();
  return events::comingShows(parse.shows, now);
}

struct BoundaryCase {
  nanoseconds sinceShowMidnight;
  bool listed;
};

// googletest finds this operator by argument-dependent lookup and uses it to print the parameter
// of a case; otherwise it would show raw bytes.
std::ostream& operator<<(std::ostream& out, const BoundaryCase& c) {
  return out << c.sinceShowMidnight.count() << "ns after the show's midnight";
}

class ShowDay : public testing::TestWithParam<BoundaryCase> {};

TEST_P(ShowDay, ListedThroughTheWholeUtcDayAndGoneAfter) {
  const std::string text = std::string(kHeader) + "2022-11-05;Utrecht;Tivoli;;\n";
  const auto now = at(2022, 11, 5, GetParam().sinceShowMidnight);
  // size() counts groups, not shows; with one show in the text the two are the same, 1 when listed
  // and 0 when gone.
  EXPECT_EQ(readOk(text, now).size(), GetParam().listed ? 1u : 0u)
      << "now - show midnight: " << GetParam().sinceShowMidnight.count() << "ns";
}

// The closing moment belongs to the show: for 5 November, 6 November 00:00:00 still lists it and
// one nanosecond later does not. The first case looks from 400 days ahead, 1 October 2021, to show
// that an early look lists it too.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ShowDay,
    testing::Values(BoundaryCase{-hours{24 * 400}, true}, BoundaryCase{nanoseconds{0}, true},
                    BoundaryCase{hours{23} + minutes{59}, true},
                    BoundaryCase{hours{24}, true},  // exactly 24 hours later: still listed
                    BoundaryCase{hours{24} + nanoseconds{1}, false},
                    BoundaryCase{hours{24} + milliseconds{500}, false},
                    BoundaryCase{hours{25}, false}));

TEST(Tour, HeaderOnlyGivesNoGroups) {
  EXPECT_TRUE(readOk(std::string(kHeader), at(2022, 1, 1)).empty());
  // Wholly empty text is no fault either, even though it lacks the header.
  EXPECT_TRUE(readOk("", at(2022, 1, 1)).empty());
}

// The month alone is the key, so December 2022 and December 2023 share a group. Groups stand in
// the order in which their month first occurs in the text, November before October here, and shows
// inside a group keep the order of the text.
TEST(Tour, GroupsByMonthInFirstSeenOrderAcrossYears) {
  const std::string autumn = std::string(kHeader) +
                             "2022-11-05;A;a;;\n"
                             "2022-10-01;B;b;;\n"
                             "2022-11-20;C;c;;\n";
  EXPECT_EQ(shownDates(readOk(autumn, at(2022, 1, 1))),
            (std::vector<std::vector<std::string>>{{"05 Nov 2022", "20 Nov 2022"}, {"01 Okt 2022"}}));

  const std::string winters = std::string(kHeader) +
                              "2022-12-10;A;a;;\n"
                              "2023-01-15;B;b;;\n"
                              "2023-12-02;C;c;;\n";
  EXPECT_EQ(shownDates(readOk(winters, at(2022, 1, 1))),
            (std::vector<std::vector<std::string>>{{"10 Dec 2022", "02 Dec 2023"}, {"15 Jan 2023"}}));
}

TEST(Tour, DropsHeadersPastShowsAndUnparsableDates) {
  const std::string text = std::string(kHeader) +
                           "2022-10-01;Over;x;;\n"
                           "Date;Capital;x;;\n"
                           " 2022-12-01;Blank;x;;\n"
                           "\xEF\xBB\xBF" "date;Bom;x;;\n"
                           "date;Again;x;;\n"
                           "2022-3-5;Short;x;;\n"
                           "2022-12-24;Kept;x;;\n";
  const events::TourParse parse = events::parseTour(text);
  std::vector<std::string> faults;
  for (const events::CsvError& fault : parse.faults) faults.push_back(fault.text());
  EXPECT_EQ(faults, (std::vector<std::string>{
                        "line 3: date \"Date\": not written as YYYY-MM-DD",
                        "line 4: date \" 2022-12-01\": not written as YYYY-MM-DD; write it as 2022-12-01",
                        "line 5: date \"\xEF\xBB\xBF" "date\": not written as YYYY-MM-DD",
                        "line 7: date \"2022-3-5\": not written as YYYY-MM-DD; write it as 2022-03-05"}))
      << "a show left out for its date is named, not dropped in silence";
  const events::EventGroups groups = events::comingShows(parse.shows, at(2022, 11, 1));
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), 1u);
  EXPECT_EQ(groups[0][0].City, "Kept");
}

// The quotes keep the semicolon inside the venue, and blanks around a flag's comma do not matter.
// The empty line makes neither a show nor a fault, and the unknown flag "sold out" sets nothing
// and is not reported.
TEST(Tour, FieldsGoToTheirMembers) {
  const std::string text = std::string(kHeader) +
                           "2022-12-24;Amsterdam;\"Carré; grote zaal\";https://t.example/1;"
                           "XL , Uitverkocht\n"
                           "\n"
                           "2022-12-25;Den Haag;Paard;;sold out\n";
  const events::EventGroups groups = readOk(text, at(2022, 11, 1));
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), 2u);
  const events::Event& first = groups[0][0];
  EXPECT_EQ(first.Date, events::ParseDate("2022-12-24"));
  EXPECT_EQ(first.City, "Amsterdam");
  EXPECT_EQ(first.Venue, "Carré; grote zaal");
  EXPECT_EQ(first.Link, "https://t.example/1");
  EXPECT_TRUE(first.Flags.XL);
  EXPECT_TRUE(first.Flags.Soldout);
  EXPECT_EQ(groups[0][1].Flags, events::EventFlags{});
}

// Three fields pass here because no five-field header comes before them; after kHeader a short
// record is a fault.
TEST(Tour, RecordsWithFewerThanFiveFieldsReadMissingOnesAsEmpty) {
  const events::EventGroups groups = readOk("2022-12-24;Amsterdam;Carré\n", at(2022, 11, 1));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0][0].City, "Amsterdam");
  EXPECT_EQ(groups[0][0].Venue, "Carré");
  EXPECT_EQ(groups[0][0].Link, "");
  EXPECT_EQ(groups[0][0].Flags, events::EventFlags{});
}

TEST(Tour, FaultyRecordsArePassedOverAndTheRestShown) {
  const std::string text = std::string(kHeader) +
                           "2022-12-24;A;a;\n"     // a separator lost: four fields
                           "2022-12-25;B;b;;\n"
                           " \n"                   // a blank alone: one field
                           "2022-12-26;C \"c\";c;;\n"
                           "2022-12-27;D;\"d\"x;;\n"
                           "2022-12-28;E;\"e;;\n"  // never closed
                           "2022-12-29;F;f;;\n";
  const events::TourParse parse = events::parseTour(text);
  std::vector<std::string> faults;
  for (const events::CsvError& fault : parse.faults) faults.push_back(fault.text());
  EXPECT_EQ(faults, (std::vector<std::string>{
                        "line 2: wrong number of fields (5 expected, 4 found)",
                        "line 4: wrong number of fields (5 expected, 1 found)",
                        "line 5, column 14: bare quote in unquoted field",
                        "line 6, column 16: extraneous or missing quote in quoted field",
                        "line 7, column 14: quoted field is never closed"}));
  std::vector<std::string> towns;
  for (const events::Event& show : parse.shows) towns.push_back(show.City);
  // F follows the quote that is never closed, so reading must resume on the next line instead of
  // swallowing the rest of the text.
  EXPECT_EQ(towns, (std::vector<std::string>{"B", "F"}));
  // The header counts as a good record: header, B and F make three.
  EXPECT_EQ(parse.goodRecords, 3u);
}

TEST(Tour, ComingShowsStayTheSameUntilTheFirstListedShowEnds) {
  const events::TourParse parse = events::parseTour(std::string(kHeader) +
                                                    "2022-12-24;A;a;;\n"
                                                    "2022-12-20;B;b;;\n"
                                                    "2022-12-10;Over;x;;\n");
  const base::TimePoint now = at(2022, 12, 15);
  const base::TimePoint until = events::comingShowsUnchangedUntil(parse.shows, now);
  // B, on 20 December, is the first listed show to end, although A stands before it in the text.
  // Its last listed moment is 21 December 00:00, so both shows are there at that moment and only A
  // one nanosecond later. The show of 10 December is already over and has no say.
  EXPECT_EQ(until, at(2022, 12, 21));
  EXPECT_EQ(events::comingShows(parse.shows, until).size(), 1u);
  EXPECT_EQ(events::comingShows(parse.shows, until)[0].size(), 2u);
  EXPECT_EQ(events::comingShows(parse.shows, until + nanoseconds{1})[0].size(), 1u);
  // With nothing left to list, no later moment can change the result, hence max().
  EXPECT_EQ(events::comingShowsUnchangedUntil(parse.shows, at(2022, 12, 26)), base::TimePoint::max());
  const events::TourParse farAhead = events::parseTour("9999-12-31;A;a;;\n");
  // A 64-bit count of nanoseconds since 1970 ends in 2262, so an end in the year 9999 must come
  // out as max() and not wrap round to an early time.
  EXPECT_EQ(events::comingShowsUnchangedUntil(farAhead.shows, now), base::TimePoint::max());
}

}  // namespace
