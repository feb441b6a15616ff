#include "events/tour.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_root.hpp"

namespace {

using namespace std::chrono;

constexpr std::string_view kHeader = "date;city;venue;link;flags\n";

base::TimePoint at(int y, unsigned m, unsigned d, nanoseconds sinceMidnight = {}) {
  return base::TimePoint{sys_days{year{y} / month{m} / day{d}}} + sinceMidnight;
}

// Each group as its dates' short display forms, for compact expectations.
std::vector<std::vector<std::string>> shownDates(const events::EventGroups& groups) {
  std::vector<std::vector<std::string>> shown;
  for (const auto& group : groups) {
    auto& dates = shown.emplace_back();
    for (const auto& event : group) dates.push_back(event.Date.Format());
  }
  return shown;
}

events::EventGroups readOk(const std::string& text, base::TimePoint now) {
  events::TourReading reading = events::readTour(text, now);
  EXPECT_FALSE(reading.error.has_value()) << reading.error->text();
  return std::move(reading.groups);
}

struct BoundaryCase {
  nanoseconds sinceShowMidnight;
  bool listed;
};

std::ostream& operator<<(std::ostream& out, const BoundaryCase& c) {
  return out << c.sinceShowMidnight.count() << "ns after the show's midnight";
}

class ShowDay : public testing::TestWithParam<BoundaryCase> {};

TEST_P(ShowDay, ListedThroughTheWholeUtcDayAndGoneAfter) {
  const std::string text = std::string(kHeader) + "2022-11-05;Utrecht;Tivoli;;\n";
  const auto now = at(2022, 11, 5, GetParam().sinceShowMidnight);
  EXPECT_EQ(readOk(text, now).size(), GetParam().listed ? 1u : 0u)
      << "now - show midnight: " << GetParam().sinceShowMidnight.count() << "ns";
}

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
  EXPECT_TRUE(readOk("", at(2022, 1, 1)).empty());
}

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
  const events::EventGroups groups = readOk(text, at(2022, 11, 1));
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].size(), 1u);
  EXPECT_EQ(groups[0][0].City, "Kept");
}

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

TEST(Tour, RecordsWithFewerThanFiveFieldsReadMissingOnesAsEmpty) {
  const events::EventGroups groups = readOk("2022-12-24;Amsterdam;Carré\n", at(2022, 11, 1));
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0][0].City, "Amsterdam");
  EXPECT_EQ(groups[0][0].Venue, "Carré");
  EXPECT_EQ(groups[0][0].Link, "");
  EXPECT_EQ(groups[0][0].Flags, events::EventFlags{});
}

TEST(Tour, ReaderFaultShowsNothing) {
  const std::string text = std::string(kHeader) + "2022-12-24;A;a;;\n \n";
  const events::TourReading reading = events::readTour(text, at(2022, 11, 1));
  ASSERT_TRUE(reading.error.has_value());
  EXPECT_EQ(reading.error->text(), "line 3: wrong number of fields (5 expected, 1 found)");
  EXPECT_TRUE(reading.groups.empty());
}

TEST(GetEvents, ReadsTheTourFileUnderTheRoot) {
  const testsupport::TempRoot root;
  root.write("data/solamira_tour.csv",
             std::string(kHeader) + "2022-12-24;Amsterdam;Carré;;\r\n2022-12-31;Zwolle;Odeon;;\r\n");
  const events::EventGroups groups = events::getEvents(root.path + "/", "solamira", at(2022, 12, 26));
  EXPECT_EQ(shownDates(groups), (std::vector<std::vector<std::string>>{{"31 Dec 2022"}}));
}

class GetEventsFatal : public testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
  testsupport::TempRoot root_;
};

TEST_F(GetEventsFatal, MissingFileEndsTheProcess) {
  EXPECT_EXIT(events::getEvents(root_.path, "solamira", at(2022, 1, 1)),
              testing::ExitedWithCode(1),
              "^[0-9/]+ [0-9:]+ open " + root_.path +
                  "/data/solamira_tour.csv: no such file or directory\n$");
}

TEST_F(GetEventsFatal, ReaderFaultEndsTheProcessNamingLineAndCause) {
  root_.write("data/solamira_tour.csv", std::string(kHeader) + "2022-12-24;A;a;;;extra\n");
  EXPECT_EXIT(events::getEvents(root_.path, "solamira", at(2022, 1, 1)),
              testing::ExitedWithCode(1),
              "solamira_tour.csv: line 2: wrong number of fields \\(5 expected, 6 found\\)");
  root_.write("data/solamira_tour.csv", std::string(kHeader) + "2022-12-24;A \"B\";a;;\n");
  EXPECT_EXIT(events::getEvents(root_.path, "solamira", at(2022, 1, 1)),
              testing::ExitedWithCode(1), "line 2, column 14: bare quote in unquoted field");
}

}  // namespace
