#pragma once
// Decides, once at load, the context of every text and action of a set's templates.
// A template called in several contexts gets one Variant per context.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "tmpl/ast.hpp"
#include "tmpl/context.hpp"

namespace tmpl {

// One node of a node list as the executor walks it: a text's bytes at hand,
// any other node by its address.
struct Step {
  const char* text = nullptr;          // Text
  std::size_t size = 0;                // Text
  const Node* node = nullptr;          // all but Text
};

// A template escaped for one starting context: what its texts write, how each
// action is escaped and which variant each {{template}} call runs.
struct Variant {
  const TemplateDef* def = nullptr;
  Context end;                         // where its output leaves the caller
  std::vector<std::string> texts;      // by Text node id, HTML comments removed
  std::vector<Escape> actions;         // by Action node id
  std::vector<const Variant*> calls;   // by Template node id
  // Every node list of the template, by its number, laid out in one array each
  // so that a walk reads texts without following a node and its variant.
  // Filled by layOut once the variant no longer moves, as its texts are pointed at.
  std::vector<std::vector<Step>> lists;
};

// Fills v.lists; v and its texts must stay where they are afterwards.
void layOut(Variant& v);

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

  const std::map<std::string, const TemplateDef*, std::less<>>& defs_;
  std::deque<Variant> variants_;
  std::map<std::pair<const TemplateDef*, std::uint64_t>, const Variant*> done_;

 public:
  // Hands the variants over; the escaper is spent afterwards.
  std::deque<Variant> release() { return std::move(variants_); }
};

}  // namespace tmpl
