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
  std::string first, second;
  set->execute("t.html", Value(), first);
  set->execute("t.html", Value(), second);
  EXPECT_EQ(first, "1 [2]");
  EXPECT_EQ(second, "3 [4]");
}

// A constant call that fails fails at render as it always did, after the text before it.
TEST(ConstantCalls, FailingCallsFailAtRender) {
  const auto set = tmpltest::makeSet(
      {{"t.html", R"({{define "bad"}}{{.Name}}{{end}}{{define "deep"}}{{template "deep" 1}}{{end}})"
                  R"(<p>{{template "bad" "x"}}</p>)"},
       {"d.html", R"(<p>{{template "deep" 1}}</p>)"}});
  std::string out;
  EXPECT_THROW(set->execute("t.html", Value(), out), tmpl::ExecError);
  EXPECT_EQ(out, "<p>");
  out.clear();
  try {
    set->execute("d.html", Value(), out);
    ADD_FAILURE() << "no failure";
  } catch (const tmpl::ExecError& e) {
    EXPECT_NE(std::string(e.what()).find("more than 200 deep"), std::string::npos) << e.what();
  }
}

// A template that only writes texts and calls writers runs in its caller's
// walk; what it writes, where it fails and what its argument does stay as they were.
TEST(TextOnlyCalls, WriteInPlaceAndFailAsThemselves) {
  const tmpl::FuncMap funcs{
      {"year", tmpl::Func::writer([](std::span<const Value>, std::string& out) { out += "2031"; })},
      {"boom", tmpl::Func::writer([](std::span<const Value>, std::string&) { throw tmpl::ValueError("kapot"); })}};
  const auto set = tmpltest::makeSet(
      {{"t.html", R"({{define "foot"}}<p>&copy; {{year}}</p>{{end}}{{define "bad"}}<p>{{boom}}</p>{{end}})"
                  R"({{range .}}{{if .}}[{{template "foot" .}}]{{else}}-{{end}};{{end}}{{template "foot"}})"},
       {"bad.html", R"(<div>{{template "bad" .}}</div>)"},
       {"arg.html", R"({{template "foot" .x.y}})"}},
      funcs);
  std::string out;
  set->execute("t.html", Value(tmpl::List{true, false, true}), out);
  EXPECT_EQ(out, "[<p>&copy; 2031</p>];-;[<p>&copy; 2031</p>];<p>&copy; 2031</p>");
  struct Failure {
    const char* page;
    const char* message;
  };
  const Failure failures[] = {
      {"bad.html", "in template \"bad\": boom failed: kapot"},
      {"arg.html", "nil has no field y"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.page);
    out.clear();
    try {
      set->execute(f.page, Value(tmpl::Map{}), out);
      ADD_FAILURE() << "no failure";
    } catch (const tmpl::ExecError& e) {
      EXPECT_NE(std::string(e.what()).find(f.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
