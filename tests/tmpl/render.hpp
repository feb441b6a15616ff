#pragma once
// Test helpers: template sets made from texts written to a fresh temporary folder.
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

// Renders one template text as "t.html".
inline std::string render(const std::string& text, const tmpl::Value& data = {},
                          const tmpl::FuncMap& funcs = {}) {
  std::string out;
  makeSet({{"t.html", text}}, funcs)->execute("t.html", data, out);
  return out;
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

// The message of the ExecError that rendering raises; empty when it renders.
inline std::string execError(const std::string& text, const tmpl::Value& data = {}) {
  std::string out;
  try {
    makeSet({{"t.html", text}})->execute("t.html", data, out);
  } catch (const tmpl::ExecError& e) {
    return e.what();
  }
  return {};
}

}  // namespace tmpltest
