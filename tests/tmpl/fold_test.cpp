// Calls of templates given nothing or a literal, which the set may run once at
// load: their output, and the calls that must still run on every render.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "render.hpp"
#include "tmpl/errors.hpp"

namespace {

using tmpl::Value;

const char* const kDefines =
    R"({{define "nav"}}<a aria-current="{{if eq . "home"}}page{{else}}false{{end}}">{{.}}</a>{{end}})"
    R"({{define "count"}}<b>{{.}}</b>{{end}}{{define "rule"}}<hr>{{end}})";

TEST(ConstantCalls, WriteWhatTheCalleeWritesWithThatValue) {
  struct Case {
    const char* call;
    const char* expected;
  };
  const Case cases[] = {
      {R"({{template "nav" "home"}})", R"(<a aria-current="page">home</a>)"},
      {R"({{template "nav" "a<b"}})", R"(<a aria-current="false">a&lt;b</a>)"},
      {R"({{template "count" 7}})", "<b>7</b>"},
      // Run in the context of the call: here a quoted attribute value.
      {R"(<p title="{{template "count" "a\"b"}}">)", R"(<p title="<b>a&#34;b</b>">)"},
      {R"({{template "rule"}})", "<hr>"},
      // The same call inside a loop and a branch writes the same text each time.
      {R"({{range .}}{{if .}}{{template "nav" "home"}}{{end}}{{end}})",
       R"(<a aria-current="page">home</a><a aria-current="page">home</a>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(tmpltest::render(std::string(kDefines) + c.call, Value(tmpl::List{true, false, true})), c.expected);
  }
}

// A template that reads a function (directly or through a template it calls)
// runs on every render, as the function's value may change between them.
TEST(ConstantCalls, TemplatesReadingAFunctionRunEveryTime) {
  std::atomic<int> calls{0};
  const tmpl::FuncMap funcs{{"tick", [&calls](std::span<const Value>) { return Value(++calls); }}};
  const auto set = tmpltest::makeSet(
      {{"t.html", R"({{define "clock"}}{{tick}}{{end}})"
                  R"({{define "frame"}}[{{template "clock"}}]{{end}})"
                  R"({{template "clock"}} {{template "frame" "x"}})"}},
      funcs);
  EXPECT_EQ(tmpltest::renderOnce(*set, "t.html", Value()).out, "1 [2]");
  EXPECT_EQ(tmpltest::renderOnce(*set, "t.html", Value()).out, "3 [4]");
}

// A constant call that fails fails at render as it always did, after the text before it.
TEST(ConstantCalls, FailingCallsFailAtRender) {
  const auto set = tmpltest::makeSet(
      {{"t.html", R"({{define "bad"}}{{.Name}}{{end}}{{define "deep"}}{{template "deep" 1}}{{end}})"
                  R"(<p>{{template "bad" "x"}}</p>)"},
       {"d.html", R"(<p>{{template "deep" 1}}</p>)"}});
  const tmpltest::Rendered bad = tmpltest::renderTwice(*set, "t.html", Value());
  EXPECT_EQ(bad.out, "<p>");
  EXPECT_EQ(bad.error, "t.html:1:19: in template \"bad\": text has no field Name");
  const tmpltest::Rendered deep = tmpltest::renderTwice(*set, "d.html", Value());
  EXPECT_NE(deep.error.find("more than 200 deep"), std::string::npos) << deep.error;
}

// A template that only writes texts and calls writers: what it writes, where
// it fails and what its argument does.
TEST(TextOnlyCalls, WriteAndFailAsThemselves) {
  const tmpl::FuncMap funcs{
      {"year", tmpl::Func::writer([](std::span<const Value>, std::string& out) -> tmpl::Func::Outcome {
         out += "2031";
         return {};
       })},
      {"boom", tmpl::Func::writer([](std::span<const Value>, std::string& out) -> tmpl::Func::Outcome {
         out += "half";
         return base::fail(std::string("kapot"));
       })}};
  const auto set = tmpltest::makeSet(
      {{"t.html", R"({{define "foot"}}<p>&copy; {{year}}</p>{{end}}{{define "bad"}}<p>{{boom}}</p>{{end}})"
                  R"({{range .}}{{if .}}[{{template "foot" .}}]{{else}}-{{end}};{{end}}{{template "foot"}})"},
       {"bad.html", R"(<div>{{template "bad" .}}</div>)"},
       {"arg.html", R"({{template "foot" .x.y}})"}},
      funcs);
  EXPECT_EQ(tmpltest::renderTwice(*set, "t.html", Value(tmpl::List{true, false, true})).out,
            "[<p>&copy; 2031</p>];-;[<p>&copy; 2031</p>];<p>&copy; 2031</p>");
  struct Failure {
    const char* page;
    const char* out;  // a failing writer leaves nothing of its text behind
    const char* message;
  };
  const Failure failures[] = {
      {"bad.html", "<div><p>", "t.html:1:68: in template \"bad\": boom failed: kapot"},
      {"arg.html", "", "arg.html:1:19: in template \"arg.html\": nil has no field y"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.page);
    const tmpltest::Rendered r = tmpltest::renderTwice(*set, f.page, Value(tmpl::Map{}));
    EXPECT_EQ(r.out, f.out);
    EXPECT_EQ(r.error, f.message);
  }
}

}  // namespace

namespace {

// Functions whose text is a setting, bound to their text when the templates load.
const tmpl::FuncMap kConstants{{"name", tmpl::Func::constant("Ann & <Bo>")},
                               {"link", tmpl::Func::constant("javascript:alert(1)")},
                               {"none", tmpl::Func::constant("")}};

TEST(Constants, WriteTheirTextEscapedForItsPlace) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"<p>{{name}}</p>", "<p>Ann &amp; &lt;Bo&gt;</p>"},
      {R"(<a href="{{link}}" title="{{name}}">)", R"(<a href="about:invalid#blocked" title="Ann &amp; &lt;Bo&gt;">)"},
      {"<script>var n = {{name}};</script>", R"(<script>var n = "Ann \u0026 \u003cBo\u003e";</script>)"},
      {R"({{printf "%s|%s" name .}})", "Ann &amp; &lt;Bo&gt;|dot"},
      {R"({{name | printf "%s!"}})", "Ann &amp; &lt;Bo&gt;!"},
      {"{{with name}}[{{.}}]{{end}}{{with none}}set{{else}}empty{{end}}", "[Ann &amp; &lt;Bo&gt;]empty"},
      // Inside {{with}} of a literal, dot is that literal; $ and an else branch keep theirs.
      {R"({{with "k"}}{{printf "%s-%s" . $}}{{end}}|{{with none}}x{{else}}{{.}}{{end}})", "k-dot|dot"},
      {R"({{with "a"}}{{with "b"}}{{.}}{{end}}{{.}}{{end}})", "ba"},
      // Texts known at load are joined to their neighbours, never across a branch's end.
      {"{{if .}}[{{name}}]{{else}}-{{end}}{{name}}.", "[Ann &amp; &lt;Bo&gt;]Ann &amp; &lt;Bo&gt;."},
      {"{{if none}}[{{name}}]{{else}}-{{end}}{{name}}.", "-Ann &amp; &lt;Bo&gt;."},
      {R"({{define "sig"}}<i>{{name}}</i>{{end}}{{template "sig"}}-{{template "sig"}})",
       "<i>Ann &amp; &lt;Bo&gt;</i>-<i>Ann &amp; &lt;Bo&gt;</i>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(tmpltest::render(c.text, Value("dot"), kConstants), c.expected);
  }
}

// Given an argument, or a value piped into it, a constant refuses it as any
// function would; a text known at load fails where any text would.
TEST(Constants, FailAtRenderAsAnyValueWould) {
  const auto set = tmpltest::makeSet({{"a.html", "<p>{{name 1}}</p>"},
                                      {"b.html", R"(<p>{{"x" | name}}</p>)"},
                                      {"c.html", "<p>{{with name}}{{.Size}}{{end}}</p>"}},
                                     kConstants);
  EXPECT_EQ(tmpltest::renderTwice(*set, "a.html", Value()).error,
            "a.html:1:6: in template \"a.html\": name failed: takes no arguments");
  EXPECT_EQ(tmpltest::renderTwice(*set, "b.html", Value()).error,
            "b.html:1:12: in template \"b.html\": name failed: takes no arguments");
  const tmpltest::Rendered c = tmpltest::renderTwice(*set, "c.html", Value());
  EXPECT_EQ(c.out, "<p>");
  EXPECT_EQ(c.error, "c.html:1:19: in template \"c.html\": text has no field Size");
}

}  // namespace
