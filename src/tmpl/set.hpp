#pragma once
// A loaded set of templates: parsed, checked and escaped once, then immutable.
// Safe for concurrent execute() from many threads.
//
//   auto pages = tmpl::Set::parseGlob(root + "/templates/*.html", {{"formatMoney", formatMoney}});
//   std::string body;
//   if (auto done = pages->execute("index.html", tmpl::Value(std::move(data)), body); !done) ...done.error().message
//
// Loading compiles every template into a flat program (internal/program.hpp);
// a render runs it and takes no lock.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.hpp"
#include "tmpl/errors.hpp"
#include "tmpl/funcs.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

struct Source;
struct TemplateDef;
struct Variant;

class Set {
 public:
  // Every file matching the pattern (sorted), each a template named by its base
  // name, plus the templates they define. Throws ParseError when no file matches,
  // a file cannot be read or parsed, a name is defined twice, a call names an
  // unknown function or template, or the escaper finds a conflict.
  static std::shared_ptr<const Set> parseGlob(const std::string& pattern, const FuncMap& funcs);

  // One file alone, as parseGlob with a pattern matching only it.
  static std::shared_ptr<const Set> parseFile(const std::string& path, const FuncMap& funcs = {});

  // Sorted names of the file templates.
  std::vector<std::string> names() const;

  // Whether a template (file or defined) of that name exists.
  bool has(std::string_view name) const;

  // Renders the template with `data` as dot and "$", appending to `out`. Fails
  // with an ExecError for an unknown name or a failing render; output written
  // before a failure stays in `out`.
  base::Status<ExecError> execute(std::string_view name, const Value& data, std::string& out) const;

  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;
  ~Set();

 private:
  Set();
  void load(const std::vector<std::string>& paths, const FuncMap& funcs);
  void addSource(const std::string& path);
  void escapeAll();

  FuncMap funcs_;  // parsed calls point into it
  std::vector<std::unique_ptr<Source>> sources_;
  std::vector<std::unique_ptr<TemplateDef>> defs_;
  std::map<std::string, const TemplateDef*, std::less<>> byName_;
  std::vector<std::string> fileNames_;
  // Hashed, as every render starts with a look-up by name. A set holds a few
  // templates with names of a few bytes: the length and the first, middle and
  // last bytes tell them apart well enough, at a fraction of the cost of
  // hashing every byte.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
      if (name.empty()) return 0;
      const auto first = static_cast<unsigned char>(name.front());
      const auto last = static_cast<unsigned char>(name.back());
      const auto middle = static_cast<unsigned char>(name[name.size() / 2]);
      return (name.size() * 0x9E3779B97F4A7C15u) ^ (first << 16) ^ (middle << 8) ^ last;
    }
  };

  std::deque<Variant> variants_;
  std::unordered_map<std::string, const Variant*, NameHash, std::equal_to<>> entries_;
  // Defined templates that cannot run on their own from HTML text, and why.
  std::map<std::string, std::string, std::less<>> entryErrors_;
};

}  // namespace tmpl
