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
