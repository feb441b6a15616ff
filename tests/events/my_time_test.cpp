/*
 * Covers the date type of the tour file: reading it from text, showing it in Dutch and ordering
 * it. Parsing comes in two forms that differ on failure: the free function returns the zero date,
 * while the member returns a result with an error text and leaves the object as it was. The
 * display tests go through the free function, so they also pin what a zero date looks like. The
 * last test looks at the error text, which may suggest the right spelling for a date in another
 * form.
 */
#include "events/my_time.hpp"

#include <gtest/gtest.h>

#include <string>

#include "events/internal/month_names.hpp"

namespace {

// The input as a one-line escaped literal, for test names and failure messages.
std::string oneLine(std::string_view text) {
  const std::string printed = testing::PrintToString(std::string(text));
  return printed.substr(0, printed.find('\n'));
}

using namespace std::chrono;
using events::MyTime;

// The append functions add to the end of the string they are given, so each helper starts from an
// empty one.
std::string format(const MyTime& date) {
  std::string text;
  date.appendFormat(text);
  return text;
}

std::string title(const MyTime& date) {
  std::string text;
  date.appendTitle(text);
  return text;
}

// Builds the expected instant with the standard calendar types rather than the parser under test.
// It does not check that the day exists, so pass only real dates.
sys_seconds midnight(int y, unsigned m, unsigned d) {
  return sys_days{year{y} / month{m} / day{d}};
}

TEST(MonthNames, TablesStandExactlyAsPrinted) {
  EXPECT_EQ(events::months,
            (events::MonthNames{{"1", "Jan"}, {"2", "Feb"}, {"3", "Mrt"}, {"4", "Apr"},
                                {"5", "Mei"}, {"6", "Jun"}, {"7", "Jul"}, {"8", "Aug"},
                                {"9", "Sept"}, {"10", "Okt"}, {"11", "Nov"}, {"12", "Dec"}}));
  EXPECT_EQ(events::monthsLong,
            (events::MonthNames{{"1", "Januari"}, {"2", "Februari"}, {"3", "Maart"},
                                {"4", "April"}, {"5", "Mei"}, {"6", "Juni"}, {"7", "July"},
                                {"8", "Augustus"}, {"9", "September"}, {"10", "Oktober"},
                                {"11", "November"}, {"12", "December"}}));
}

struct DisplayCase {
  const char* text;
  const char* format;
  const char* title;
};

std::ostream& operator<<(std::ostream& out, const DisplayCase& c) { return out << c.text; }

class DisplayForms : public testing::TestWithParam<DisplayCase> {};

// The free ParseDate reports no error, so a text that is no date still reaches both display forms,
// as the zero date.
TEST_P(DisplayForms, FormatAndTitleOfTheParsedDate) {
  const MyTime date = events::ParseDate(GetParam().text);
  EXPECT_EQ(format(date), GetParam().format) << "date: " << GetParam().text;
  EXPECT_EQ(title(date), GetParam().title) << "date: " << GetParam().text;
}

// The day always has two digits and the year four, so the year 999 shows as 0999. The short form
// takes the short month name, which may have four letters as in Sept; the title leaves out the
// day.
INSTANTIATE_TEST_SUITE_P(
    EveryMonth, DisplayForms,
    testing::Values(DisplayCase{"2023-01-31", "31 Jan 2023", "Januari 2023"},
                    DisplayCase{"2024-02-29", "29 Feb 2024", "Februari 2024"},
                    DisplayCase{"2022-03-05", "05 Mrt 2022", "Maart 2022"},
                    DisplayCase{"2022-04-10", "10 Apr 2022", "April 2022"},
                    DisplayCase{"2022-05-01", "01 Mei 2022", "Mei 2022"},
                    DisplayCase{"2022-06-30", "30 Jun 2022", "Juni 2022"},
                    DisplayCase{"2022-07-09", "09 Jul 2022", "July 2022"},
                    DisplayCase{"2022-08-15", "15 Aug 2022", "Augustus 2022"},
                    DisplayCase{"2023-09-30", "30 Sept 2023", "September 2023"},
                    DisplayCase{"2022-10-31", "31 Okt 2022", "Oktober 2022"},
                    DisplayCase{"2022-11-05", "05 Nov 2022", "November 2022"},
                    DisplayCase{"2022-12-01", "01 Dec 2022", "December 2022"},
                    DisplayCase{"0999-12-01", "01 Dec 0999", "December 0999"},
                    DisplayCase{"9999-12-31", "31 Dec 9999", "December 9999"},
                    DisplayCase{"not a date", "01 Jan 0001", "Januari 0001"}));

struct ParseCase {
  const char* text;
  bool parses;
};

std::ostream& operator<<(std::ostream& out, const ParseCase& c) {
  return out << oneLine(c.text);
}

class Parsing : public testing::TestWithParam<ParseCase> {};

// A refusal must quote the text it refused, so that someone reading the message can find it in the
// tour file.
TEST_P(Parsing, AcceptsOnlyTheFullDateShape) {
  MyTime date;
  const auto parsed = date.ParseDate(GetParam().text);
  EXPECT_EQ(parsed.ok(), GetParam().parses) << "text: " << GetParam().text;
  if (!parsed) {
    EXPECT_NE(parsed.error().text.find(GetParam().text), std::string::npos) << parsed.error().text;
  }
}

// Double quotes at either end are stripped, however many and even if unbalanced, but one inside
// the date is refused. Blanks are not stripped. February 29 follows the Gregorian rule: 2000 is
// divisible by 400 and has it, 1900 is divisible by 100 only and does not.
INSTANTIATE_TEST_SUITE_P(
    Dates, Parsing,
    testing::Values(ParseCase{"2022-03-05", true}, ParseCase{"\"2022-03-05\"", true},
                    ParseCase{"\"2022-03-05", true}, ParseCase{"2022-03-05\"", true},
                    ParseCase{"\"\"\"2022-03-05\"\"", true}, ParseCase{"2024-02-29", true},
                    ParseCase{"2000-02-29", true}, ParseCase{"1900-02-29", false},
                    ParseCase{"2022-02-29", false}, ParseCase{"2022-04-31", false},
                    ParseCase{"2022-13-01", false}, ParseCase{"2022-00-10", false},
                    ParseCase{"2022-01-00", false}, ParseCase{"2022-01-32", false},
                    ParseCase{"2022-3-5", false}, ParseCase{" 2022-03-05", false},
                    ParseCase{"2022-03-05 ", false}, ParseCase{"2022-03-05T10:00:00Z", false},
                    ParseCase{"22-03-05", false}, ParseCase{"2022/03/05", false},
                    ParseCase{"2022-03-0x", false}, ParseCase{"2022-\"03-05", false},
                    ParseCase{"", false}, ParseCase{"\"\"", false}, ParseCase{"date", false}));

TEST(MyTime, ParsedDateIsMidnightUtc) {
  const MyTime date = events::ParseDate("\"2022-11-05\"");
  EXPECT_EQ(date.instant(), midnight(2022, 11, 5));
  EXPECT_EQ(date.utcOffset(), seconds{0});
}

// The zero date stands at midnight UTC on 1 January of year 1. The comparisons therefore start at
// 0001-01-02, the first day that lies after it.
TEST(MyTime, FailedParseGivesZeroBeforeEveryRealDate) {
  const MyTime zero = events::ParseDate("2022-02-29");
  EXPECT_TRUE(zero.isZero());
  EXPECT_EQ(zero, MyTime());
  EXPECT_EQ(zero.instant(), midnight(1, 1, 1));
  EXPECT_LT(zero, events::ParseDate("0001-01-02"));
  EXPECT_LT(zero, events::ParseDate("1970-01-01"));
}

// Here the member function is called on a date that already holds a value. A failure must neither
// clear it nor store a part of the new text, and a later success still replaces it.
TEST(MyTime, FailedMethodsLeaveTheEarlierValue) {
  MyTime date = events::ParseDate("2022-07-09");
  EXPECT_FALSE(date.ParseDate("2022-7-9").ok());
  EXPECT_FALSE(date.ParseDate("null").ok());
  EXPECT_EQ(date.instant(), midnight(2022, 7, 9));
  EXPECT_TRUE(date.ParseDate("\"2023-09-30\"").ok());
  EXPECT_EQ(date.instant(), midnight(2023, 9, 30));
}

TEST(MyTime, DisplayUsesTheValuesOwnOffset) {
  // 23:30 UTC plus an offset of one hour is 00:30 on 1 January 2023, so day, month and year all
  // change. A display that ignored the offset would give 31 Dec 2022.
  const MyTime evening(midnight(2022, 12, 31) + hours{23} + minutes{30}, hours{1});
  EXPECT_EQ(format(evening), "01 Jan 2023");
  EXPECT_EQ(title(evening), "Januari 2023");
}

}  // namespace

namespace {

// A date written in another common form is still refused, and the refusal
// says how the tour file wants it written.
TEST(MyTime, RefusedDateInAnotherFormNamesTheFormToWrite) {
  struct Case {
    const char* text;
    const char* hint;  // nullptr: no rewrite is offered
  };
  // Numeric forms that end in the year are read day first, so 08-11-2035 is 8 November; single
  // digits are padded, and Dutch month names count in long or short form. No rewrite is offered
  // for a day that does not exist (31-02), an unknown month, a year of two digits, or a date with
  // a time behind it.
  const Case cases[] = {
      {"08-11-2035", "write it as 2035-11-08"},    {"8/11/2035", "write it as 2035-11-08"},
      {"8.11.2035", "write it as 2035-11-08"},     {"14 december 2035", "write it as 2035-12-14"},
      {"14 Mrt 2035", "write it as 2035-03-14"},   {"2035/11/8", "write it as 2035-11-08"},
      {"2035-9-1", "write it as 2035-09-01"},      {"31-02-2035", nullptr},
      {"14 brumaire 2035", nullptr},               {"08-11-35", nullptr},
      {"2035-11-08T20:00", nullptr},               {"Date", nullptr},
  };
  for (const Case& c : cases) {
    MyTime date;
    const auto parsed = date.ParseDate(c.text);
    // The lines below read the error, which exists only after a refusal, so a date that parsed
    // must stop the test here.
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_NE(parsed.error().text.find("not written as YYYY-MM-DD"), std::string::npos) << parsed.error().text;
    // Looked for on its own, so that a case without a hint fails if the message offers any rewrite
    // at all.
    const bool hinted = parsed.error().text.find("write it as") != std::string::npos;
    EXPECT_EQ(hinted, c.hint != nullptr) << parsed.error().text;
    if (c.hint != nullptr) {
      EXPECT_NE(parsed.error().text.find(c.hint), std::string::npos) << parsed.error().text;
    }
  }
}

}  // namespace
