/*
 * Runs the CSV reader over short texts and compares records and error messages exactly. Two
 * parameterized suites share readAll, which stops at the first fault: one expects records and no
 * error, the other looks at the error alone. A separate test drives the reader by hand past
 * several faults, to pin where reading resumes and which line each record is said to start on. The
 * first record sets the number of fields that later ones must have.
 */
#include "events/csv_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The input as a one-line escaped literal, for test names and failure messages.
std::string oneLine(std::string_view text) {
  // Line breaks in the text are printed as escapes, so a real one in the result can only come from
  // the second form GoogleTest may add for non-ASCII text. Without one, find gives npos and substr
  // keeps the whole.
  const std::string printed = testing::PrintToString(std::string(text));
  return printed.substr(0, printed.find('\n'));
}

using Records = std::vector<std::vector<std::string>>;

struct ReadCase {
  std::string input;
  Records records;
};

// GoogleTest prints the parameter through this operator, which keeps a failure message to the
// input alone.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) {
  return out << oneLine(c.input);
}

struct ReadResult {
  Records records;
  std::string error;  // empty when the whole input read
};

// Records read before a fault stay in the result beside its message. A fault ends the loop here,
// though the reader itself could go on.
ReadResult readAll(std::string_view input) {
  events::CsvReader reader(input);
  ReadResult result;
  std::vector<std::string> fields;
  for (;;) {
    // A read has three outcomes, and the order of the checks matters: a fault has no value to look
    // at, so it is tested first; a value of false then means the end of the input, and true means
    // that fields holds a record.
    const events::CsvRead read = reader.read(fields);
    if (!read) {
      result.error = read.error().text();
      break;
    }
    if (!read.value()) break;
    result.records.push_back(fields);
  }
  return result;
}

class CsvReading : public testing::TestWithParam<ReadCase> {};

TEST_P(CsvReading, GivesTheRecords) {
  const ReadResult result = readAll(GetParam().input);
  EXPECT_EQ(result.error, "") << "input: " << oneLine(GetParam().input);
  EXPECT_EQ(result.records, GetParam().records)
      << "input: " << oneLine(GetParam().input);
}

// Inside quotes a doubled quote stands for one, so "zei ""ja""" reads as zei "ja". A CRLF within
// quotes comes out as a plain line feed, and a carriage return that ends the input is dropped. A
// lone separator gives two empty fields, while an empty line gives no record.
INSTANTIATE_TEST_SUITE_P(
    Valid, CsvReading,
    testing::Values(
        ReadCase{"", {}}, ReadCase{"\n\n\r\n", {}}, ReadCase{"a;b\nc;d", {{"a", "b"}, {"c", "d"}}},
        ReadCase{"a;b\r\nc;d\r\n", {{"a", "b"}, {"c", "d"}}},
        ReadCase{"a;b\r", {{"a", "b"}}},
        ReadCase{"a\rb;c\n", {{"a\rb", "c"}}},  // a carriage return not before a line feed stays
        ReadCase{"a;b\n\n\r\nc;d\n", {{"a", "b"}, {"c", "d"}}},  // empty lines skipped
        ReadCase{" a ; b \n", {{" a ", " b "}}},                 // blanks belong to the field
        ReadCase{";\n;x\n", {{"", ""}, {"", "x"}}},
        ReadCase{"\"Theater; Groot\";b\n", {{"Theater; Groot", "b"}}},
        ReadCase{"\"zei \"\"ja\"\"\";b\n", {{"zei \"ja\"", "b"}}},
        ReadCase{"\"\";b", {{"", "b"}}},
        ReadCase{"\"regel 1\nregel 2\";b\nc;d\n", {{"regel 1\nregel 2", "b"}, {"c", "d"}}},
        ReadCase{"\"regel 1\r\nregel 2\";b\r\n", {{"regel 1\nregel 2", "b"}}},
        ReadCase{"\"\n\n\";b\n", {{"\n\n", "b"}}},  // empty lines inside quotes are content
        ReadCase{"a;\"b\"\r\n", {{"a", "b"}}}, ReadCase{"a;\"b\"", {{"a", "b"}}}));

struct ErrorCase {
  std::string input;
  std::string error;
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& c) {
  return out << oneLine(c.input);
}

class CsvFaults : public testing::TestWithParam<ErrorCase> {};

TEST_P(CsvFaults, NameLineColumnAndCause) {
  EXPECT_EQ(readAll(GetParam().input).error, GetParam().error)
      << "input: " << oneLine(GetParam().input);
}

// The comma hint appears when commas could explain the missing fields: "d,e;f" has 2 fields and
// one comma where 3 are expected. "c,d;e;f" has too many fields already, so no hint follows. An
// unclosed field is reported where its quote opened, even if the trouble shows a line later, as
// with the q after yz".
INSTANTIATE_TEST_SUITE_P(
    Invalid, CsvFaults,
    testing::Values(
        ErrorCase{"a;b;c\nd;e\n", "line 2: wrong number of fields (3 expected, 2 found)"},
        ErrorCase{"a;b;c\nd,e;f\n",
                  "line 2: wrong number of fields (3 expected, 2 found); a comma where a semicolon belongs?"},
        ErrorCase{"a;b\nc,d;e;f\n", "line 2: wrong number of fields (2 expected, 3 found)"},
        ErrorCase{"a;b\n\nc;d;e\n", "line 3: wrong number of fields (2 expected, 3 found)"},
        ErrorCase{"a;b;c;d;e\n \n", "line 2: wrong number of fields (5 expected, 1 found)"},
        ErrorCase{"a;b\nx;y\"z\n", "line 2, column 4: bare quote in unquoted field"},
        ErrorCase{"a \"b\";c\n", "line 1, column 3: bare quote in unquoted field"},
        ErrorCase{"\"ab\"c;d\n", "line 1, column 4: extraneous or missing quote in quoted field"},
        ErrorCase{"\"ab\" ;d\n", "line 1, column 4: extraneous or missing quote in quoted field"},
        ErrorCase{"a;b\nc;\"open\nstill\n", "line 2, column 3: quoted field is never closed"},
        ErrorCase{"a;\"x\nyz\"q\n", "line 1, column 3: quoted field is never closed"},
        // a record spanning lines is counted from the line it starts on
        ErrorCase{"a;b\n\"x\ny\";b;c\n", "line 2: wrong number of fields (2 expected, 3 found)"}));

// After a faulty record the reader goes on: behind a record of the wrong size,
// or at the line after the one a record with a syntax fault began on.
TEST(CsvReader, GoesOnAfterAFaultyRecord) {
  // By line: 1 is h;h, 2 is empty, 3 and 4 hold one record with a line break in quotes, 5 is too
  // short, 6 has a bare quote, 7 opens a quote, 8 is good, 9 has text after a closing quote, 10 is
  // too short and 11 is good.
  events::CsvReader reader(
      "h;h\n\n\"a\nb\";c\nbad\nx\"y;z\n\"open;q\nr;s\n\"t\"u;v\nw\n\"q\";\"q\"\n");
  std::vector<std::string> fields;
  std::vector<std::pair<std::size_t, std::vector<std::string>>> records;
  std::vector<std::string> faults;
  // Only the end of the input leaves this loop, so it relies on the reader moving forward after
  // each fault; a reader that stayed in place would repeat the same one forever.
  for (;;) {
    const events::CsvRead read = reader.read(fields);
    if (!read) {
      faults.push_back(read.error().text());
    } else if (!read.value()) {
      break;
    } else {
      records.emplace_back(reader.recordLine(), fields);
    }
  }
  using Line = std::pair<std::size_t, std::vector<std::string>>;
  EXPECT_EQ(records, (std::vector<Line>{{1, {"h", "h"}}, {3, {"a\nb", "c"}}, {8, {"r", "s"}},
                                        {11, {"q", "q"}}}));
  EXPECT_EQ(faults, (std::vector<std::string>{
                        "line 5: wrong number of fields (2 expected, 1 found)",
                        "line 6, column 2: bare quote in unquoted field",
                        "line 7, column 1: quoted field is never closed",
                        "line 9, column 3: extraneous or missing quote in quoted field",
                        "line 10: wrong number of fields (2 expected, 1 found)"}));
}

}  // namespace
