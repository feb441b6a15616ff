#pragma once
// Test helpers: template sets made from texts written to a fresh temporary folder.
//
// render() and execError() run the template twice on the same set and require
// the same output (and the same failure) both times: the second render meets
// every member cache the first one filled, so a warm render must equal a cold one.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "support/temp_root.hpp"
#include "tmpl/set.hpp"

namespace tmpltest {

// A set made of the given files (name -> content) in a fresh folder; parsed with `funcs`.
inline std::shared_ptr<const tmpl::Set> makeSet(const std::map<std::string, std::string>& files,
                                                const tmpl::FuncMap& funcs = {}) {
  const std::string dir = testsupport::makeTempDir("tmpl");
  for (const auto& [name, content] : files) testsupport::writeFile(dir + "/" + name, content);
  return tmpl::Set::parseGlob(dir + "/*.html", funcs);
}

// What one render of `name` wrote, and its failure's message (empty when it rendered).
struct Rendered {
  std::string out;
  std::string error;
};

inline Rendered renderOnce(const tmpl::Set& set, const std::string& name, const tmpl::Value& data) {
  Rendered r;
  if (auto done = set.execute(name, data, r.out); !done) r.error = done.error().message;
  return r;
}

// Renders `name` cold and then warm on the same set; both must agree.
inline Rendered renderTwice(const tmpl::Set& set, const std::string& name, const tmpl::Value& data) {
  const Rendered cold = renderOnce(set, name, data);
  const Rendered warm = renderOnce(set, name, data);
  EXPECT_EQ(warm.out, cold.out) << "a warm render wrote other bytes than the cold one";
  EXPECT_EQ(warm.error, cold.error) << "a warm render failed otherwise than the cold one";
  return cold;
}

// Renders one template text as "t.html"; a failure fails the test.
inline std::string render(const std::string& text, const tmpl::Value& data = {},
                          const tmpl::FuncMap& funcs = {}) {
  const Rendered r = renderTwice(*makeSet({{"t.html", text}}, funcs), "t.html", data);
  EXPECT_EQ(r.error, "") << "template: " << text;
  return r.out;
}

// The message of the ParseError that loading the text raises; empty when it loads.
inline std::string parseError(const std::string& text, const tmpl::FuncMap& funcs = {}) {
  try {
    makeSet({{"t.html", text}}, funcs);
  } catch (const tmpl::ParseError& e) {
    return e.what();
  }
  return {};
}

// The message of the failure that rendering gives; empty when it renders.
inline std::string execError(const std::string& text, const tmpl::Value& data = {}) {
  return renderTwice(*makeSet({{"t.html", text}}), "t.html", data).error;
}

}  // namespace tmpltest
