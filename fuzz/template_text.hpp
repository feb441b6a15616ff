#pragma once
// The engine reads templates from files: a fuzz input is written to t.html in
// a folder of its own, both removed once it is parsed.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "tmpl/errors.hpp"
#include "tmpl/set.hpp"

namespace fuzz {

// The set of the one template "t.html" holding `text`, parsed with `funcs`, or
// null where it does not parse.
inline std::shared_ptr<const tmpl::Set> parseTemplateText(std::string_view text, const tmpl::FuncMap& funcs = {}) {
  char folder[] = "/tmp/mirel-template-fuzz-XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  const std::string path = std::string(folder) + "/t.html";
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::shared_ptr<const tmpl::Set> set;
  try {
    set = tmpl::Set::parseFile(path, funcs);
  } catch (const tmpl::ParseError&) {
  }
  ::unlink(path.c_str());
  ::rmdir(folder);
  return set;
}

}  // namespace fuzz
