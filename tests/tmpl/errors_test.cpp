/*
 * Pins the exact messages of the template engine, both for faults found while parsing and for
 * those met while rendering. Two table-driven suites share one form of case: the first hands its
 * text to parseError, the second renders it through execError with a fixed set of data. A position
 * reads file, line and column, the last two counted from one, and a render error also names the
 * template it arose in. The tests after the tables cover what a failed render leaves in the
 * output, functions that fail, and the limit on nested template calls.
 */
#include "tmpl/errors.hpp"

#include <gtest/gtest.h>

#include "records.hpp"
#include "render.hpp"

namespace {

using tmpl::Map;
using tmpl::Value;

// `name` also becomes the end of the test's name, so within one table it must be unique and made
// of letters and digits.
struct Case {
  const char* name;
  const char* text;
  const char* want;
};

// GoogleTest finds this through the argument's namespace; without it a failing case would be shown
// as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ParseErrorTest : public ::testing::TestWithParam<Case> {};

TEST_P(ParseErrorTest, NamesFileLineAndColumn) {
  const Case& c = GetParam();
  EXPECT_EQ(tmpltest::parseError(c.text), c.want) << "template: " << c.text;
}

// The column is that of the faulty part where there is one: in the row unknownFunctionInPipe, nope
// starts at column 8. A block left open is reported at its opening braces instead, since the fault
// shows only at the end of the text. In duplicateDefine the first definition takes 21 columns, so
// the second one is reported at 22.
const Case kParseErrors[] = {
    {"unknownFunction", "<p>\n\n\n\n\n\n\n\n\n\n\n    {{x 1}}", "t.html:12:7: no function is named \"x\""},
    {"unknownFunctionInPipe", "{{.a | nope}}", "t.html:1:8: no function is named \"nope\""},
    {"unclosedAction", "ab {{.x", "t.html:1:4: action is not closed by }}"},
    {"unclosedComment", "{{/* x }}", "t.html:1:1: comment is not closed by */}}"},
    {"missingEnd", "{{if .x}}a", "t.html:1:1: {{if}} is not closed by {{end}} before the text ends"},
    {"strayEnd", "a{{end}}", "t.html:1:4: {{end}} closes no block"},
    {"undefinedVariable", "{{$x}}", "t.html:1:3: variable \"$x\" is not declared here"},
    {"variableOutOfScope", "{{if 1}}{{$x := 1}}{{end}}{{$x}}", "t.html:1:29: variable \"$x\" is not declared here"},
    {"breakOutsideRange", "{{break}}", "t.html:1:1: {{break}} stands in no {{range}}"},
    {"badNumber", "{{12ab}}", "t.html:1:3: \"12ab\" is not a number"},
    {"badEscape", "{{\"a\\q\"}}", "t.html:1:5: \"\\q\" is no escape a quoted text knows"},
    {"emptyAction", "{{}}", "t.html:1:3: a command without a value"},
    {"pipeIntoLiteral", "{{1 | 2}}", "t.html:1:7: only a function or a method takes arguments"},
    {"templateWithoutName", "{{template .x}}", "t.html:1:12: {{template}} needs a template name in quotes"},
    {"unknownTemplate", "{{template \"nope\"}}", "t.html:1:1: no template is named \"nope\""},
    {"duplicateDefine", "{{define \"a\"}}{{end}}{{define \"a\"}}{{end}}", "t.html:1:22: template \"a\" is defined twice"},
    {"defineInsideIf", "{{if 1}}{{define \"a\"}}{{end}}{{end}}", "t.html:1:9: {{define}} must stand at the top level of a file"},
};

// Names each test after its case instead of its index, as in
// Table/ParseErrorTest.NamesFileLineAndColumn/strayEnd.
INSTANTIATE_TEST_SUITE_P(Table, ParseErrorTest, ::testing::ValuesIn(kParseErrors),
                         [](const auto& info) { return std::string(info.param.name); });

class ExecErrorTest : public ::testing::TestWithParam<Case> {};

TEST_P(ExecErrorTest, NamesTheActionAndWhatIsWrong) {
  // Static, so that the album outlives the data that borrows it.
  static const tmpltest::Album album = tmpltest::sampleAlbum();
  // `none` is present but nil, while the key nope used in the table is absent; both must lead to
  // the same message. `list` has a single element, so index 5 lies outside it.
  const Value data(Map{{"album", tmpl::borrow(album)}, {"n", 3}, {"none", Value()}, {"list", tmpl::List{1}}});
  const Case& c = GetParam();
  EXPECT_EQ(tmpltest::execError(c.text, data), c.want) << "template: " << c.text;
}

// A fault inside a condition is reported at the call or field that failed, not at the action
// around it: in conditionOnMemberAgainstOtherKind the assignment takes 12 columns and eq starts at
// 18. A range over something that is no list or map is reported at its opening braces.
const Case kExecErrors[] = {
    {"fieldOfNil", "a\n  {{.none.Name}}", "t.html:2:5: in template \"t.html\": nil has no field Name"},
    {"fieldOfMissingKey", "{{.nope.Name}}", "t.html:1:3: in template \"t.html\": nil has no field Name"},
    {"unknownRecordField", "{{.album.Nmae}}", "t.html:1:3: in template \"t.html\": Album has no field Nmae"},
    {"unknownFieldInWith", "{{with .album}}{{if .Nmae}}x{{end}}{{end}}",
     "t.html:1:21: in template \"t.html\": Album has no field Nmae"},
    {"fieldOfInteger", "{{.n.X}}", "t.html:1:3: in template \"t.html\": int has no field X"},
    {"argumentsToField", "{{.album.Name 1}}", "t.html:1:3: in template \"t.html\": Name is a field of Album and takes no arguments"},
    {"methodArity", "{{.album.Release.Shift 1}}", "t.html:1:3: in template \"t.html\": Shift takes 2 arguments, not 1"},
    {"methodArgumentKind", "{{.album.Release.Shift \"a\" \"b\"}}", "t.html:1:3: in template \"t.html\": Shift failed: Shift wants an int here"},
    {"indexOutOfRange", "{{index .list 5}}", "t.html:1:3: in template \"t.html\": index failed: the list has no element 5"},
    {"lenOfInteger", "{{len .n}}", "t.html:1:3: in template \"t.html\": len failed: len needs a text, a list or a map, not int"},
    {"compareMixed", "{{lt .n \"a\"}}", "t.html:1:3: in template \"t.html\": lt failed: int and text cannot be compared"},
    {"conditionOnIntAgainstText", "{{with .n}}{{if eq . \"a\"}}{{end}}{{end}}",
     "t.html:1:17: in template \"t.html\": eq failed: int and text cannot be compared"},
    {"conditionOnMemberAgainstOtherKind", "{{$n := .n}}{{if eq .album.Name $n}}{{end}}",
     "t.html:1:18: in template \"t.html\": eq failed: text and int cannot be compared"},
    {"conditionOnIntMemberAgainstText", "{{$t := \"a\"}}{{if ne .album.Release.Year $t}}{{end}}",
     "t.html:1:19: in template \"t.html\": ne failed: int and text cannot be compared"},
    {"conditionOnChainThroughMapIntoInteger", "{{range .list}}{{with $.n.X}}{{end}}{{end}}",
     "t.html:1:23: in template \"t.html\": int has no field X"},
    {"indexOfDotOutOfRange", "{{with .list}}{{index . 5}}{{end}}",
     "t.html:1:17: in template \"t.html\": index failed: the list has no element 5"},
    {"indexOfDotThatIsNoList", "{{with .n}}{{index . 0}}{{end}}",
     "t.html:1:14: in template \"t.html\": index failed: int has no elements"},
    {"rangeOverInteger", "{{range .n}}{{end}}", "t.html:1:1: in template \"t.html\": {{range}} needs a list or a map, not int"},
    {"argumentToNonFunction", "{{\"a\" 1}}", "t.html:1:3: in template \"t.html\": only a function or a method takes arguments"},
    // More arguments than a call keeps in its frame, the last one failing.
    {"failingFifthArgument", "{{printf \"%v\" 1 2 3 4 .none.Name}}",
     "t.html:1:23: in template \"t.html\": nil has no field Name"},
};

INSTANTIATE_TEST_SUITE_P(Table, ExecErrorTest, ::testing::ValuesIn(kExecErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ExecError, OutputBeforeTheFailureStays) {
  auto set = tmpltest::makeSet({{"t.html", "Beste klant,{{.none.Name}} rest"}});
  // Starts with text in it to show that execute appends, and that a failure takes back neither the
  // earlier text nor what the template wrote before it failed. A caller that wants whole pages
  // only must look at the result before using the output.
  std::string out = "prefix:";
  EXPECT_FALSE(set->execute("t.html", Value(Map{}), out));
  EXPECT_EQ(out, "prefix:Beste klant,");
}

TEST(ExecError, FunctionFailureNamesTheFunction) {
  // A function fails by its result, or (its own mistake) by throwing: both end
  // the render alone, with the same message.
  const tmpl::FuncMap funcs{
      {"boom", [](std::span<const Value>) -> tmpl::Func::Result { return base::fail(std::string("kapot")); }},
      {"bang", [](std::span<const Value>) -> tmpl::Func::Result { throw std::runtime_error("kapot"); }}};
  // The paragraph tag and the opening braces take five columns, so the function's name stands at
  // column 6.
  for (const char* name : {"boom", "bang"}) {
    auto set = tmpltest::makeSet({{"t.html", std::string("<p>{{") + name + "}}</p>"}}, funcs);
    const tmpltest::Rendered r = tmpltest::renderTwice(*set, "t.html", {});
    EXPECT_EQ(r.out, "<p>");
    EXPECT_EQ(r.error, std::string("t.html:1:6: in template \"t.html\": ") + name + " failed: kapot");
  }
}

TEST(ExecError, RunawayRecursionStops) {
  // Each level of r writes one x before it calls the next. The page is level 1 and levels 2 to 200
  // write 199 of them; the call that would open level 201 is refused.
  auto set = tmpltest::makeSet({{"t.html", "{{define \"r\"}}x{{template \"r\" .}}{{end}}{{template \"r\"}}"}});
  const tmpltest::Rendered r = tmpltest::renderTwice(*set, "t.html", {});
  EXPECT_NE(r.error.find("more than 200 deep"), std::string::npos) << r.error;
  EXPECT_EQ(r.out, std::string(199, 'x'));  // the page itself is the first of the 200
}

}  // namespace
