#include "tmpl/errors.hpp"

#include <gtest/gtest.h>

#include "records.hpp"
#include "render.hpp"

namespace {

using tmpl::Map;
using tmpl::Value;

struct Case {
  const char* name;
  const char* text;
  const char* want;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ParseErrorTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseErrorTest, NamesFileLineAndColumn) {
  const Case& c = GetParam();
  EXPECT_EQ(tmpltest::parseError(c.text), c.want) << "template: " << c.text;
}

const Case kParseErrors[] = {
    {"unknownFunction", "<p>\n\n\n\n\n\n\n\n\n\n\n    {{x 1}}", "t.html:12:7: function \"x\" not defined"},
    {"unknownFunctionInPipe", "{{.a | nope}}", "t.html:1:8: function \"nope\" not defined"},
    {"unclosedAction", "ab {{.x", "t.html:1:4: unclosed action"},
    {"unclosedComment", "{{/* x }}", "t.html:1:1: unclosed comment"},
    {"missingEnd", "{{if .x}}a", "t.html:1:1: unexpected EOF: {{if}} is not closed by {{end}}"},
    {"strayEnd", "a{{end}}", "t.html:1:4: unexpected {{end}}"},
    {"undefinedVariable", "{{$x}}", "t.html:1:3: undefined variable \"$x\""},
    {"variableOutOfScope", "{{if 1}}{{$x := 1}}{{end}}{{$x}}", "t.html:1:29: undefined variable \"$x\""},
    {"breakOutsideRange", "{{break}}", "t.html:1:1: {{break}} outside {{range}}"},
    {"badNumber", "{{12ab}}", "t.html:1:3: bad number syntax: \"12ab\""},
    {"badEscape", "{{\"a\\q\"}}", "t.html:1:5: unknown escape sequence \"\\q\" in string"},
    {"emptyAction", "{{}}", "t.html:1:3: missing value for command"},
    {"pipeIntoLiteral", "{{1 | 2}}", "t.html:1:7: cannot give argument to non-function"},
    {"templateWithoutName", "{{template .x}}", "t.html:1:12: missing name in {{template}}"},
    {"unknownTemplate", "{{template \"nope\"}}", "t.html:1:1: no such template \"nope\""},
    {"duplicateDefine", "{{define \"a\"}}{{end}}{{define \"a\"}}{{end}}", "t.html:1:22: template \"a\" is defined twice"},
    {"defineInsideIf", "{{if 1}}{{define \"a\"}}{{end}}{{end}}", "t.html:1:9: {{define}} must stand at the top level of a file"},
};

INSTANTIATE_TEST_SUITE_P(Table, ParseErrorTest, ::testing::ValuesIn(kParseErrors),
                         [](const auto& info) { return std::string(info.param.name); });

class ExecErrorTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExecErrorTest, NamesTheActionAndWhatIsWrong) {
  static const tmpltest::Album album = tmpltest::sampleAlbum();
  const Value data(Map{{"album", tmpl::borrow(album)}, {"n", 3}, {"none", Value()}, {"list", tmpl::List{1}}});
  const Case& c = GetParam();
  EXPECT_EQ(tmpltest::execError(c.text, data), c.want) << "template: " << c.text;
}

const Case kExecErrors[] = {
    {"fieldOfNil", "a\n  {{.none.Name}}", "t.html:2:5: executing \"t.html\": can't evaluate field Name of nil"},
    {"fieldOfMissingKey", "{{.nope.Name}}", "t.html:1:3: executing \"t.html\": can't evaluate field Name of nil"},
    {"unknownRecordField", "{{.album.Nmae}}", "t.html:1:3: executing \"t.html\": can't evaluate field Nmae in type Album"},
    {"fieldOfInteger", "{{.n.X}}", "t.html:1:3: executing \"t.html\": can't evaluate field X in type int"},
    {"argumentsToField", "{{.album.Name 1}}", "t.html:1:3: executing \"t.html\": Name is a field of type Album, not a method, but has arguments"},
    {"methodArity", "{{.album.Release.Shift 1}}", "t.html:1:3: executing \"t.html\": wrong number of args for Shift: want 2 got 1"},
    {"methodArgumentKind", "{{.album.Release.Shift \"a\" \"b\"}}", "t.html:1:3: executing \"t.html\": error calling Shift: wrong type of argument for Shift: want integer"},
    {"indexOutOfRange", "{{index .list 5}}", "t.html:1:3: executing \"t.html\": error calling index: index out of range: 5"},
    {"lenOfInteger", "{{len .n}}", "t.html:1:3: executing \"t.html\": error calling len: len of type int"},
    {"compareMixed", "{{lt .n \"a\"}}", "t.html:1:3: executing \"t.html\": error calling lt: incompatible types for comparison: int and text"},
    {"rangeOverInteger", "{{range .n}}{{end}}", "t.html:1:1: executing \"t.html\": range can't iterate over int"},
    {"argumentToNonFunction", "{{\"a\" 1}}", "t.html:1:3: executing \"t.html\": can't give argument to non-function"},
};

INSTANTIATE_TEST_SUITE_P(Table, ExecErrorTest, ::testing::ValuesIn(kExecErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExecError, OutputBeforeTheFailureStays) {
  auto set = tmpltest::makeSet({{"t.html", "Beste klant,{{.none.Name}} rest"}});
  std::string out = "prefix:";
  EXPECT_THROW(set->execute("t.html", Value(Map{}), out), tmpl::ExecError);
  EXPECT_EQ(out, "prefix:Beste klant,");
}

TEST(ExecError, FunctionFailureNamesTheFunction) {
  tmpl::FuncMap funcs{{"boom", [](std::span<const Value>) -> Value { throw tmpl::ValueError("kapot"); }}};
  auto set = tmpltest::makeSet({{"t.html", "{{boom}}"}}, funcs);
  std::string out;
  try {
    set->execute("t.html", {}, out);
    FAIL() << "no error";
  } catch (const tmpl::ExecError& e) {
    EXPECT_STREQ(e.what(), "t.html:1:3: executing \"t.html\": error calling boom: kapot");
  }
}

TEST(ExecError, RunawayRecursionStops) {
  auto set = tmpltest::makeSet({{"t.html", "{{define \"r\"}}x{{template \"r\" .}}{{end}}{{template \"r\"}}"}});
  std::string out;
  EXPECT_THROW(set->execute("t.html", {}, out), tmpl::ExecError);
}

}  // namespace
