/*
 * Checks that a value put into a template is escaped for the exact place where it stands: HTML
 * text, an attribute, a URL, a list of image candidates, a script or a style. The context follows
 * from the template text around the action, so one value can come out in several forms. The first
 * table renders a value and compares the whole output. The second holds templates whose contexts
 * do not fit together, which must be refused at load, before there is any data. The last tests
 * follow the context into called templates and check that a value taken out of a function's result
 * stays alive.
 */
#include "tmpl/set.hpp"

#include <gtest/gtest.h>

#include "render.hpp"

namespace {

using tmpl::List;
using tmpl::Map;
using tmpl::Value;

// The value is an engine value and not a text, because scripts write numbers, lists, maps and nil
// each in their own way.
struct Case {
  const char* name;
  const char* text;  // renders .v
  Value v;
  const char* want;
};

// Makes a failing case show its name instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EscapeTest : public ::testing::TestWithParam<Case> {};

TEST_P(EscapeTest, EscapesForContext) {
  const Case& c = GetParam();
  EXPECT_EQ(tmpltest::render(c.text, Value(Map{{"v", c.v}})), c.want) << "template: " << c.text;
}

const char* const kScript = "</script><script>alert(1)</script>";
// The three bytes are U+2028, a line separator that ended a string literal in JavaScript before
// ES2019. The literal is written in two pieces because the b would otherwise be read as one more
// hex digit of \xA8.
const char* const kLineSep = "a\xE2\x80\xA8" "b";

const Case kCases[] = {
    {"text", "<p>{{.v}}</p>", "<b>\"Tom & 'Jerry'\"</b>", "<p>&lt;b&gt;&#34;Tom &amp; &#39;Jerry&#39;&#34;&lt;/b&gt;</p>"},
    {"textNul", "<p>{{.v}}</p>", std::string("a\0b", 3), "<p>a\xEF\xBF\xBD" "b</p>"},
    {"textInteger", "<p>{{.v}}</p>", 42, "<p>42</p>"},
    // Texts are scanned 16 bytes at a time; what needs escaping at a block's end and in a short rest.
    {"textSpecialsAtBlockEnds", "<p>{{.v}}</p>", "0123456789abcde&fghijklmnopqrstu\"x<",
     "<p>0123456789abcde&amp;fghijklmnopqrstu&#34;x&lt;</p>"},
    {"textShortWithSpecialLast", "<p>{{.v}}</p>", "ab'", "<p>ab&#39;</p>"},
    {"textUnderABlockSpecialInLastHalf", "<p>{{.v}}</p>", "abcdefgh<ij", "<p>abcdefgh&lt;ij</p>"},
    {"textUnderABlockSpecialInFirstHalf", "<p>{{.v}}</p>", "ab>cdefghij", "<p>ab&gt;cdefghij</p>"},
    {"title", "<title>{{.v}}</title>", "</title><script>", "<title>&lt;/title&gt;&lt;script&gt;</title>"},
    {"textarea", "<textarea>{{.v}}</textarea>", "</textarea>x", "<textarea>&lt;/textarea&gt;x</textarea>"},
    {"quotedAttr", "<div title=\"{{.v}}\">", "\" onmouseover=\"alert(1)", "<div title=\"&#34; onmouseover=&#34;alert(1)\">"},
    {"singleQuotedAttr", "<div title='{{.v}}'>", "' x='1", "<div title='&#39; x=&#39;1'>"},
    {"unquotedAttr", "<div title={{.v}}>", "a b=c`d>", "<div title=a&#32;b&#61;c&#96;d&gt;>"},
    {"unquotedAttrEmpty", "<input value={{.v}} checked>", "", "<input value=invalid checked>"},
    {"hrefJavascript", "<a href=\"{{.v}}\">", "javascript:alert(1)", "<a href=\"about:invalid#blocked\">"},
    {"hrefJavascriptMixedCase", "<a href=\"{{.v}}\">", " JaVaScRiPt:alert(1)", "<a href=\"about:invalid#blocked\">"},
    {"hrefData", "<a href=\"{{.v}}\">", "data:text/html,<script>alert(1)</script>", "<a href=\"about:invalid#blocked\">"},
    {"hrefHttpsNormalised", "<a href=\"{{.v}}\">", "https://x.example/a b?q=\"1\"&r=<2>", "<a href=\"https://x.example/a%20b?q=%221%22&amp;r=%3C2%3E\">"},
    {"hrefRelative", "<a href=\"{{.v}}\">", "/albums/rood-licht#kade", "<a href=\"/albums/rood-licht#kade\">"},
    {"hrefMailto", "<a href=\"{{.v}}\">", "mailto:info@example.nl", "<a href=\"mailto:info@example.nl\">"},
    {"hrefUnquoted", "<a href={{.v}}>", "javascript:x", "<a href=about:invalid#blocked>"},
    {"hrefInPath", "<a href=\"/albums/{{.v}}\">", "../x?y=1", "<a href=\"/albums/..%2Fx%3Fy%3D1\">"},
    {"hrefInQuery", "<a href=\"/zoek?q={{.v}}\">", "a&b=c d#e", "<a href=\"/zoek?q=a%26b%3Dc%20d%23e\">"},
    {"hrefQueryJavascript", "<a href=\"/r?to={{.v}}\">", "javascript:alert(1)", "<a href=\"/r?to=javascript%3Aalert%281%29\">"},
    {"srcAttr", "<img src=\"{{.v}}\">", "vbscript:x", "<img src=\"about:invalid#blocked\">"},
    {"hrefStrayPercent", "<a href=\"{{.v}}\">", "/korting-50%/a%2Fb%4", "<a href=\"/korting-50%25/a%2Fb%254\">"},
    {"srcsetEachCandidate", "<img srcset=\"{{.v}}\">", "/a.jpg 1x, javascript:alert(1) 2x,/b.jpg 3x",
     "<img srcset=\"/a.jpg 1x, about:invalid#blocked 2x,/b.jpg 3x\">"},
    {"srcsetHostileDescriptor", "<img srcset=\"{{.v}}\">", "/a.jpg 1x\" onerror=\"x", "<img srcset=\"about:invalid#blocked\">"},
    {"srcsetLaterCandidateStartsUrl", "<img srcset=\"/a.jpg 1x, {{.v}} 2x\">", "/b.jpg?s=1&t=2",
     "<img srcset=\"/a.jpg 1x, /b.jpg?s=1&amp;t=2 2x\">"},
    {"charRefBlankBeforeUrl", "<a href=\"&#32;{{.v}}\">", "javascript:alert(1)", "<a href=\"&#32;about:invalid#blocked\">"},
    {"charRefQuoteOpensJsString", "<button onclick=\"x = &quot;{{.v}}&quot;\">", "\"; alert(1); \"",
     "<button onclick=\"x = &quot;\\u0022; alert(1); \\u0022&quot;\">"},
    {"scriptText", "<script>var x = {{.v}};</script>", kScript,
     "<script>var x = \"\\u003c\\u002fscript\\u003e\\u003cscript\\u003ealert(1)\\u003c\\u002fscript\\u003e\";</script>"},
    {"scriptLineSeparator", "<script>var x = {{.v}};</script>", kLineSep, "<script>var x = \"a\\u2028b\";</script>"},
    {"scriptQuotes", "<script>var x = {{.v}};</script>", "'\"&", "<script>var x = \"\\u0027\\u0022\\u0026\";</script>"},
    {"scriptNumberBoolNil", "<script>f({{.v}}, {{true}}, {{nil}});</script>", 5, "<script>f(5, true, null);</script>"},
    {"scriptList", "<script>var l = {{.v}};</script>", List{1, "a", Value()}, "<script>var l = [1,\"a\",null];</script>"},
    {"scriptMap", "<script>var m = {{.v}};</script>", Map{{"k<", "v"}}, "<script>var m = {\"k\\u003c\":\"v\"};</script>"},
    {"jsDoubleQuotedString", "<script>var s = \"{{.v}}\";</script>", kScript,
     "<script>var s = \"\\u003c\\u002fscript\\u003e\\u003cscript\\u003ealert(1)\\u003c\\u002fscript\\u003e\";</script>"},
    // Structured data: every value stays JSON and the block stays closed.
    {"ldJsonBlock", "<script type=\"application/ld+json\">{\"a\": {{.v}}, \"b\": \"{{.v}}\"}</script>",
     "\"</script>\xE2\x80\xA8",
     "<script type=\"application/ld+json\">{\"a\": \"\\u0022\\u003c\\u002fscript\\u003e\\u2028\", "
     "\"b\": \"\\u0022\\u003c\\u002fscript\\u003e\\u2028\"}</script>"},
    {"jsSingleQuotedString", "<script>var s = '{{.v}}';</script>", "'; alert(1); '", "<script>var s = '\\u0027; alert(1); \\u0027';</script>"},
    {"jsStringLineSeparator", "<script>var s = '{{.v}}';</script>", kLineSep, "<script>var s = 'a\\u2028b';</script>"},
    {"jsStringBackslashNewline", "<script>var s = '{{.v}}';</script>", "\\\n", "<script>var s = '\\\\\\n';</script>"},
    {"jsTemplateLiteral", "<script>var s = `{{.v}}`;</script>", "`${alert(1)}`", "<script>var s = `\\u0060\\u0024{alert(1)}\\u0060`;</script>"},
    {"jsAfterStringIsValue", "<script>var a = 'x', b = {{.v}};</script>", "y", "<script>var a = 'x', b = \"y\";</script>"},
    {"jsRegexp", "<script>var r = /{{.v}}/;</script>", "a.b/", "<script>var r = /a\\.b\\u002f/;</script>"},
    {"jsRegexpEmpty", "<script>var r = /{{.v}}/;</script>", "", "<script>var r = /(?:)/;</script>"},
    {"jsRegexpAfterKeyword", "<script>function f(s){return /{{.v}}/.test(s)}</script>", "a.b",
     "<script>function f(s){return /a\\.b/.test(s)}</script>"},
    {"jsRegexpAfterOperator", "<script>var n = 1 - /{{.v}}/.source.length;</script>", "a.b",
     "<script>var n = 1 - /a\\.b/.source.length;</script>"},
    {"jsDivisionAfterParen", "<script>var x = (a + 1) / {{.v}};</script>", 2, "<script>var x = (a + 1) / 2;</script>"},
    {"jsDivisionAfterNumber", "<script>var x = 10 / {{.v}};</script>", 4, "<script>var x = 10 / 4;</script>"},
    {"jsComment", "<script>// {{.v}}\nx</script>", "\nalert(1)", "<script>// \nx</script>"},
    {"onclick", "<button onclick=\"go({{.v}})\">", "\"); alert(1); (\"", "<button onclick=\"go(&#34;\\u0022); alert(1); (\\u0022&#34;)\">"},
    {"onclickString", "<button onclick=\"go('{{.v}}')\">", "');x('", "<button onclick=\"go('\\u0027);x(\\u0027')\">"},
    {"styleAttrToken", "<p style=\"color: {{.v}}\">", "#ff0000", "<p style=\"color: #ff0000\">"},
    {"styleAttrHostile", "<p style=\"color: {{.v}}\">", "red; background: url(javascript:x)", "<p style=\"color: invalid\">"},
    {"styleElement", "<style>p { color: {{.v}} }</style>", "</style><script>", "<style>p { color: invalid }</style>"},
    {"cssString", "<style>p::after { content: \"{{.v}}\" }</style>", "\"}</style>", "<style>p::after { content: \"\\22 \\7d \\3c \\2f style\\3e \" }</style>"},
    {"attrName", "<div {{.v}}=\"x\">", "onclick", "<div invalid=\"x\">"},
    {"attrNameSafe", "<div {{.v}}=\"x\">", "data-nr", "<div data-nr=\"x\">"},
    {"attrNameHostile", "<div {{.v}}>", "a onload=alert(1)", "<div invalid>"},
    {"htmlCommentDropped", "a<!-- geheim {{.v}} -->b", "zichtbaar", "ab"},
    {"afterTagBackToText", "<a href=\"/\">{{.v}}</a>", "<i>", "<a href=\"/\">&lt;i&gt;</a>"},
    {"afterScriptBackToText", "<script>x=1</script><p>{{.v}}</p>", "<", "<script>x=1</script><p>&lt;</p>"},
};

INSTANTIATE_TEST_SUITE_P(Table, EscapeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Has no value, since these faults lie in the template text itself. An empty `want` means that the
// template must load without an error.
struct ErrorCase {
  const char* name;
  const char* text;
  const char* want;  // the whole message
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class EscapeErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Only parses: no data is passed in, so the message has to come from the template alone.
TEST_P(EscapeErrorTest, RejectsAtLoad) {
  const ErrorCase& c = GetParam();
  EXPECT_EQ(tmpltest::parseError(c.text), c.want) << "template: " << c.text;
}

// An if without an else still has a second path, the one that skips its body, and both must end in
// the same context. A range body must end where it began, because it may run any number of times
// or not at all. A definition that ends elsewhere is let through while nothing calls it, and
// refused once the page does. In ambiguousUrl the action follows either a query or a path, which
// need different escaping; the text before it takes 38 columns, so the report names column 39.
const ErrorCase kErrors[] = {
    {"branchesDisagree", "<a {{if .x}}title=\"{{end}}>",
     "t.html:1:4: {{if}} branches end in different contexts: an attribute value (quoted attribute) and a tag"},
    {"rangeBodyLeavesOpen", "line\n<p>{{range .x}}<b title='{{end}}",
     "t.html:2:4: {{range}} body ends in an attribute value (quoted attribute), not in HTML text where it starts"},
    {"unusedDefineMayEndElsewhere", "{{define \"open\"}}<a href=\"{{end}}x",
     ""},
    {"calledTemplateMustEndWhereItBegan", "{{define \"open\"}}<a href=\"{{end}}<p>{{template \"open\"}}</p>",
     "t.html:1:1: template \"open\" ends in a URL (quoted attribute), not in HTML text where it starts"},
    {"fileEndsInsideTag", "<p title=\"x",
     "t.html:1:1: template \"t.html\" ends in an attribute value (quoted attribute), not in HTML text where it starts"},
    {"actionInTagName", "<{{.x}}>", "t.html:1:2: action in a tag name"},
    {"ambiguousUrl", "<a href=\"{{if .x}}/a?{{else}}/b{{end}}{{.y}}\">",
     "t.html:1:39: action in an ambiguous place within a URL (after branches that disagree on the URL part)"},
};

INSTANTIATE_TEST_SUITE_P(Table, EscapeErrorTest, ::testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EscapeTemplateCall, CalleeIsEscapedInTheCallersContext) {
  // One definition is called from three contexts and has to come out three ways: with character
  // references in the paragraph, percent-encoded in the query, and as a quoted string in the
  // script. Escaping it once for all callers would be wrong in at least two of them.
  const std::string out = tmpltest::render(
      "{{define \"v\"}}{{.}}{{end}}<p>{{template \"v\" .t}}</p><a href=\"/x?q={{template \"v\" .t}}\">"
      "<script>var s = {{template \"v\" .t}};</script>",
      Value(Map{{"t", "<a&b>"}}));
  EXPECT_EQ(out, "<p>&lt;a&amp;b&gt;</p><a href=\"/x?q=%3Ca%26b%3E\"><script>var s = \"\\u003ca\\u0026b\\u003e\";</script>");
}

TEST(EscapeTemplateCall, OwnedValuesInsideSharedDataStayAlive) {
  // A text produced by a function and read through a field chain must outlive the call.
  tmpl::FuncMap funcs{{"make", [](std::span<const Value>) { return Value(Map{{"k", std::string(100, 'x')}}); }}};
  // The map returned by make is a temporary, and $m keeps only its field k. A text of 100 bytes is
  // too long for the in-place buffer of the common standard libraries, so it lives on the heap,
  // where a reference left dangling is more likely to show up.
  EXPECT_EQ(tmpltest::render("{{$m := (make).k}}{{len $m}}", {}, funcs), "100");
}

}  // namespace
