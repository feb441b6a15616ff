/*
 * Feeds small tour files to checkTourText as strings and compares the printed findings with what
 * each file should give. Each test goes through findingsOf, which checks the text against a fresh
 * Report and turns every Finding into one line. The cases run from files that must stay silent,
 * through records the CSV reader refuses, to records that parse but hold a bad date or flag.
 */
#include "tools/internal/checks.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// "LINE severity: text" per finding, for compact expectations.
std::vector<std::string> findingsOf(std::string_view text) {
  tools::Report report;
  tools::checkTourText("tour.csv", text, report);
  std::vector<std::string> out;
  for (const tools::Finding& f : report.findings()) out.push_back(tools::findingLine(f));
  return out;
}

constexpr char kHeader[] = "date;city;venue;link;flags\n";

TEST(CheckTourText, GoodFilesGiveNothing) {
  // These must stay silent: a header alone, a quoted semicolon, flags with blanks, capitals and a
  // trailing comma, a date gone by, an empty line and a Windows line end.
  for (std::string body : {"", "2035-09-14;Hoorn;Zaal;;tryout\n", "2035-09-14;Hoorn;\"Zaal; groot\";;XL , Uitverkocht,\n",
                           "2020-01-01;Voorbij;Zaal;;\n\n2035-09-14;Ede;Zaal;;duo\r\n"}) {
    EXPECT_THAT(findingsOf(kHeader + body), IsEmpty()) << body;
  }
}

TEST(CheckTourText, ReaderFaultsLeaveTheRecordOutAtTheirLine) {
  // Columns count from 1: the date and its semicolon fill 1 to 11, so Hoorn starts at 12 and the
  // quote after "Ho" stands at 14. The lone blank in the first case is a record of one field, not
  // an empty line.
  const std::pair<std::string, std::string> cases[] = {
      {"2035-09-14;Hoorn;Zaal;;\n \n", "tour.csv:3: warning: wrong number of fields"},
      {"2035-09-14;Hoorn;Zaal;;;extra\n", "tour.csv:2: warning: wrong number of fields"},
      {"2035-09-14;Ho\"orn;Zaal;;\n", "tour.csv:2: warning: column 14: bare quote"},
      {"2035-09-14;\"Hoorn\"x;Zaal;;\n", "tour.csv:2: warning: column 18:"},
      {"2035-09-14;\"Hoorn;Zaal;;\n", "tour.csv:2: warning: column 12: quoted field is never closed"},
      {"2035-09-14,Hoorn,Zaal,,\n", "tour.csv:2: warning: wrong number of fields (5 expected, 1 found); a comma "
                                    "where a semicolon belongs?"},
  };
  for (const auto& [body, expected] : cases) {
    const auto findings = findingsOf(kHeader + body);
    // Fatal, so that findings[0] is not read from an empty vector.
    ASSERT_EQ(findings.size(), 1u) << body;
    EXPECT_THAT(findings[0], HasSubstr(expected)) << body;
  }
}

TEST(CheckTourText, EveryFaultyRecordIsReportedAndTheRestStillChecked) {
  EXPECT_THAT(findingsOf(std::string(kHeader) + "2035-09-14;A;\"Zaal;;\n"
                                                "2035-09-15;B;Zaal;;;\n"
                                                "2035-09-16;C;Zaal;;sold out\n"),
              ::testing::ElementsAre(HasSubstr("tour.csv:2: warning: column 14: quoted field is never closed; the home page leaves this record out"),
                                     HasSubstr("tour.csv:3: warning: wrong number of fields"),
                                     HasSubstr("tour.csv:4: warning: unknown flag")));
}

TEST(CheckTourText, SilentDropsAreWarnings) {
  const std::pair<std::string, std::string> cases[] = {
      {"Date;Hoorn;Zaal;;\n", "tour.csv:2: warning: date \"Date\": not written as YYYY-MM-DD"},
      {" 2035-09-14;Hoorn;Zaal;;\n", "tour.csv:2: warning: date \" 2035-09-14\""},
      {"2035-02-30;Hoorn;Zaal;;\n", "tour.csv:2: warning: date \"2035-02-30\": no such day in that month"},
      {"14-09-2035;Hoorn;Zaal;;\n", "tour.csv:2: warning: date \"14-09-2035\": not written as YYYY-MM-DD; write "
                                    "it as 2035-09-14"},
      {"14 september 2035;Hoorn;Zaal;;\n", "write it as 2035-09-14"},
      {"2035-09-14;Hoorn;Zaal;;sold out\n", "tour.csv:2: warning: unknown flag \"sold out\""},
  };
  for (const auto& [body, expected] : cases) {
    EXPECT_THAT(findingsOf(kHeader + body), ::testing::ElementsAre(HasSubstr(expected))) << body;
  }
  // The literal is split after \xBF because a hex escape runs on through hex digits and would take
  // in the "da" of "date".
  EXPECT_THAT(findingsOf("\xEF\xBB\xBF" "date;city;venue;link;flags\r\n2035-09-14;Caf\xC3\xA9;Zaal;;\r\n"),
              IsEmpty())
      << "a byte-order mark and Windows line ends read as the server reads them";
  // This finding concerns the whole file, so it carries no line number.
  EXPECT_THAT(findingsOf(std::string(kHeader) + "2035-09-14;Caf\xE9;Zaal;;\n"),
              ::testing::ElementsAre(HasSubstr("tour.csv: warning: not UTF-8; read as Windows-1252")));
  EXPECT_THAT(findingsOf("date;city\n2035-09-14;Hoorn\n"),
              ::testing::ElementsAre(HasSubstr("tour.csv:2: warning: 2 fields where a show has 5")));
}

}  // namespace
