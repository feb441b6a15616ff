#pragma once
// Decides, once at load, the context of every text and action of a set's templates.
// A template called in several contexts gets one Variant per context.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tmpl/internal/ast.hpp"
#include "tmpl/internal/context.hpp"
#include "tmpl/internal/program.hpp"

namespace tmpl {

// A template escaped for one starting context: what its texts write, how each
// action is escaped, which variant each {{template}} call runs, and the
// program compiled from them (compile.hpp). Only variants whose escaping
// finished are kept, with every table filled.
struct Variant {
  const TemplateDef* def = nullptr;
  Context end;                         // where its output leaves the caller
  std::vector<std::string> texts;      // by Text node id, HTML comments removed
  std::vector<Escape> actions;         // by Action node id
  std::vector<const Variant*> calls;   // by Template node id
  Program program;                     // points into `texts` and `actions`
  std::deque<std::string> foldedTexts; // texts of calls run once at load (compile.hpp)
};

class Escaper {
 public:
  // `defs` must outlive the escaper and its variants.
  explicit Escaper(const std::map<std::string, const TemplateDef*, std::less<>>& defs) : defs_(defs) {}

  // The variant of `def` starting (and, as required, ending) in HTML text.
  // Throws ParseError naming the place where contexts conflict.
  const Variant& escapeInText(const TemplateDef& def) { return variant(def, Context{}); }

 private:
  const Variant& variant(const TemplateDef& def, const Context& start);
  Context walk(const NodeList& nodes, Context c, Variant& v);
  Context walkNode(const Node& node, Context c, Variant& v);
  Context walkBranches(const Node& node, Context c, Variant& v);
  Context walkRange(const Node& node, Context c, Variant& v);
  // Drops the variants from index `first` on, and their places in done_.
  void forgetFrom(std::size_t first);

  const std::map<std::string, const TemplateDef*, std::less<>>& defs_;
  std::deque<Variant> variants_;
  std::map<std::pair<const TemplateDef*, std::uint64_t>, const Variant*> done_;

 public:
  // Hands the variants over; the escaper is spent afterwards.
  std::deque<Variant> release() { return std::move(variants_); }
};

}  // namespace tmpl
