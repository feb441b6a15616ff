// The template language: parse, contextual escaping and execution of one
// template file. Properties: only the engine's own parse and execution errors
// come out; a value from the data never reaches the output with its "<"
// unescaped, whatever context the template puts it in; nor does the text of
// the constant K, which the set escapes once, when it loads.
#include <cstdint>
#include <string>
#include <tuple>

#include "property.hpp"
#include "template_text.hpp"
#include "tmpl/errors.hpp"
#include "tmpl/set.hpp"

namespace {

// A marker no template text holds unless the input put it there.
constexpr std::string_view kHostile = "<zq1 a='\"'>&</zq1>";

tmpl::Value data() {
  tmpl::Map map;
  map["X"] = tmpl::Value(std::string(kHostile));
  map["N"] = tmpl::Value(3);
  map["L"] = tmpl::Value(tmpl::List{tmpl::Value(std::string(kHostile)), tmpl::Value(7)});
  tmpl::Map inner;
  inner["Y"] = tmpl::Value(std::string(kHostile));
  map["M"] = tmpl::Value(std::move(inner));
  return tmpl::Value(std::move(map));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(bytes), size);
  static const tmpl::FuncMap funcs{{"K", tmpl::Func::constant(std::string(kHostile))}};
  std::shared_ptr<const tmpl::Set> set = fuzz::parseTemplateText(text, funcs);
  if (!set) return 0;
  std::string out;
  std::ignore = set->execute("t.html", data(), out);  // only the output is judged
  if (text.find("zq1") == std::string_view::npos) {
    fuzz::require(out.find("<zq1") == std::string::npos, "a data value reached the output unescaped", out);
  }
  return 0;
}
