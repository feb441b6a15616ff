#include "tmpl/internal/escaper.hpp"

#include <algorithm>

#include "tmpl/errors.hpp"

namespace tmpl {
namespace {

[[noreturn]] void fail(Pos pos, const std::string& what) { throw ParseError(positioned(pos, what)); }

std::string structureName(Node::Kind kind) {
  switch (kind) {
    case Node::Kind::If: return "{{if}}";
    case Node::Kind::With: return "{{with}}";
    default: return "{{range}}";
  }
}

}  // namespace

const Variant& Escaper::variant(const TemplateDef& def, const Context& start) {
  const auto key = std::make_pair(&def, start.key());
  if (auto it = done_.find(key); it != done_.end()) return *it->second;
  const std::size_t first = variants_.size();
  Variant& v = variants_.emplace_back();
  v.def = &def;
  v.end = start;
  v.texts.resize(def.textCount);
  v.actions.resize(def.actionCount);
  v.calls.resize(def.callCount);
  // Registered before the walk, so that a recursive call finds it and is taken
  // to end where it began, which the check below then confirms.
  done_.emplace(key, &v);
  try {
    const Context end = walk(def.body, start, v);
    auto joined = join(start, end);
    if (!joined) {
      fail(def.pos, "template \"" + def.name + "\" ends in " + describeContext(end) +
                        ", not in " + describeContext(start) + " where it starts");
    }
    v.end = *joined;
  } catch (const ParseError&) {
    // A later caller in the same context must meet the error too, not a half-done variant.
    forgetFrom(first);
    throw;
  }
  return v;
}

void Escaper::forgetFrom(std::size_t first) {
  // The variants escaped while a failed one was in progress may call it: they go with it.
  const auto made = [&](const Variant* v) {
    for (std::size_t i = first; i < variants_.size(); ++i) {
      if (&variants_[i] == v) return true;
    }
    return false;
  };
  std::erase_if(done_, [&](const auto& entry) { return made(entry.second); });
  variants_.resize(first);
}

Context Escaper::walk(const NodeList& nodes, Context c, Variant& v) {
  for (const auto& node : nodes) c = walkNode(*node, c, v);
  return c;
}

Context Escaper::walkNode(const Node& node, Context c, Variant& v) {
  switch (node.kind) {
    case Node::Kind::Text: {
      std::string kept;
      c = advance(c, node.text, kept);
      v.texts[node.id] = std::move(kept);
      return c;
    }
    case Node::Kind::Action: {
      if (!node.pipe->slots.empty()) {
        v.actions[node.id] = Escape{Escape::Primary::Drop, Context::Delim::None};
        return c;
      }
      base::Result<Escape, std::string> escape = escapeFor(c);
      if (!escape) fail(node.pos, escape.error());
      v.actions[node.id] = escape.value();
      return c;
    }
    case Node::Kind::If:
    case Node::Kind::With: return walkBranches(node, c, v);
    case Node::Kind::Range: return walkRange(node, c, v);
    case Node::Kind::Template: {
      auto it = defs_.find(node.text);
      if (it == defs_.end()) fail(node.pos, "no template is named \"" + node.text + "\"");
      const Variant& callee = variant(*it->second, c);
      v.calls[node.id] = &callee;
      return callee.end;
    }
    case Node::Kind::Break:
    case Node::Kind::Continue: return c;
  }
  return c;
}

Context Escaper::walkBranches(const Node& node, Context c, Variant& v) {
  const Context thenEnd = walk(node.body, c, v);
  const Context elseEnd = walk(node.elseBody, c, v);
  auto joined = join(thenEnd, elseEnd);
  if (!joined) {
    fail(node.pos, structureName(node.kind) + " branches end in different contexts: " +
                       describeContext(thenEnd) + " and " + describeContext(elseEnd));
  }
  return *joined;
}

Context Escaper::walkRange(const Node& node, Context c, Variant& v) {
  // The body may run any number of times, so it must leave the context as it
  // found it; a loop that ends elsewhere would start its next round out of place.
  const Context bodyEnd = walk(node.body, c, v);
  auto joined = join(c, bodyEnd);
  if (joined && !(*joined == c)) {
    const Context again = walk(node.body, *joined, v);
    joined = join(*joined, again);
  }
  if (!joined) {
    fail(node.pos, "{{range}} body ends in " + describeContext(bodyEnd) + ", not in " +
                       describeContext(c) + " where it starts");
  }
  const Context elseEnd = walk(node.elseBody, c, v);
  auto result = join(*joined, elseEnd);
  if (!result) {
    fail(node.pos, "{{range}} branches end in different contexts: " + describeContext(*joined) + " and " +
                       describeContext(elseEnd));
  }
  return *result;
}

}  // namespace tmpl
