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

void layOutSteps(Variant& v, const NodeList& nodes, std::vector<Step>& steps);

Step stepOf(Step::Kind kind, const Node* node) {
  Step step;
  step.kind = kind;
  step.node = node;
  return step;
}

void layOutText(const Variant& v, const Node& node, std::vector<Step>& steps) {
  const std::string& text = v.texts[node.id];
  // Trim markers and comments leave many texts empty; a walk need not meet them.
  if (text.empty()) return;
  Step step = stepOf(Step::Kind::Text, nullptr);
  step.text = text.data();
  step.size = text.size();
  steps.push_back(step);
}

bool onDotOrVariable(const Operand& op) { return op.kind == Operand::Kind::Dot || op.kind == Operand::Kind::Variable; }

// The operand a pipeline consists of when it is dot or a variable with a field
// chain of any length, or nullptr; with `assigning`, of a pipeline that sets
// variables to it, else of one that sets none.
const Operand* chainOf(const Node& node, bool assigning = false) {
  const Pipeline& p = *node.pipe;
  if (p.slots.empty() == assigning || p.commands.size() != 1 || p.commands.front().args.size() != 1) return nullptr;
  const Operand& op = p.commands.front().args.front();
  return onDotOrVariable(op) ? &op : nullptr;
}

// The call of a pipeline that is one call of a writer function alone, or nullptr.
const Command* writerCallOf(const Node& node) {
  const Pipeline& p = *node.pipe;
  if (!p.slots.empty() || p.commands.size() != 1) return nullptr;
  const Operand& fn = p.commands.front().args.front();
  return fn.kind == Operand::Kind::Function && fn.function->writer() != nullptr ? &p.commands.front() : nullptr;
}

// Whether the branch is a text at most, which `text` then is.
bool textAlone(const Variant& v, const NodeList& branch, std::string_view& text) {
  if (branch.empty()) return true;
  if (branch.size() != 1 || branch.front()->kind != Node::Kind::Text) return false;
  text = v.texts[branch.front()->id];
  return true;
}

// The command of a pipeline that is an eq or ne of two operands alone, or nullptr.
const Command* comparisonOf(const Node& node) {
  const Pipeline& p = *node.pipe;
  if (!p.slots.empty() || p.commands.size() != 1 || p.commands.front().args.size() != 3) return nullptr;
  const Operand& fn = p.commands.front().args.front();
  const bool equality = fn.builtin == BuiltinId::Eq || fn.builtin == BuiltinId::Ne;
  return fn.kind == Operand::Kind::Builtin && equality ? &p.commands.front() : nullptr;
}

// Records where the step's operand starts.
void startAt(const Operand& op, Step& step) {
  step.startsAtDot = op.kind == Operand::Kind::Dot;
  step.startSlot = op.slot;
}

// The comparison `cmd` (an eq or ne of two operands) as a test of dot or a
// variable, with or without a field chain, against a literal text or against
// dot or a variable alone, when it is one.
void compareInPlace(const Command* cmd, Step& step) {
  if (cmd == nullptr) return;
  const Operand& subject = cmd->args[1];
  const Operand& other = cmd->args[2];
  const bool literalText = other.kind == Operand::Kind::Literal && other.literal.kind() == Value::Kind::Text;
  if (!onDotOrVariable(subject) || !other.fields.empty() || !(literalText || onDotOrVariable(other))) return;
  step.subject = &subject;
  startAt(subject, step);
  if (literalText) step.literal = other.literal.text();
  else step.against = &other;
  step.equal = cmd->args[0].builtin == BuiltinId::Eq;
}

// An {{if}} or {{with}} whose branches are each a text at most, as a Choose
// step: a {{with}} body of text alone does not read the dot it sets, so
// testing the value is all the {{with}} does. False for other branches.
bool layOutChoose(Variant& v, const Node& node, std::vector<Step>& steps) {
  Step choose = stepOf(Step::Kind::Choose, &node);
  if (!textAlone(v, node.body, choose.branches[1]) || !textAlone(v, node.elseBody, choose.branches[0])) return false;
  choose.chain = chainOf(node);
  choose.comparison = comparisonOf(node);
  compareInPlace(choose.comparison, choose);
  steps.push_back(choose);
  return true;
}

// The chain of an {{if}}, {{with}} or action that is a field chain on dot
// alone (".Solo"), or nullptr.
const Operand* dotChainOf(const Node& node) {
  const Operand* op = node.kind == Node::Kind::Text ? nullptr : chainOf(node);
  return op != nullptr && op->kind == Operand::Kind::Dot && !op->fields.empty() ? op : nullptr;
}

// Whether each node of a {{with}} body is a text, a printed chain on dot, or
// an {{if}} or {{with}} of a chain on dot with branches of text alone.
bool readsChainsOfDotAlone(const Variant& v, const NodeList& body) {
  std::string_view unused;
  for (const auto& node : body) {
    if (node->kind == Node::Kind::Text) continue;
    if (dotChainOf(*node) == nullptr) return false;
    if (node->kind == Node::Kind::Action) continue;
    const bool test = node->kind == Node::Kind::If || node->kind == Node::Kind::With;
    if (!test || !textAlone(v, node->body, unused) || !textAlone(v, node->elseBody, unused)) return false;
  }
  return true;
}

// `outer`'s chain followed by `inner`'s, starting where `outer` starts.
const Operand* joinedChain(Variant& v, const Operand& outer, const Operand& inner) {
  Operand& op = v.joinedChains.emplace_back();
  op.kind = outer.kind;
  op.slot = outer.slot;
  op.name = outer.name;
  op.pos = inner.pos;
  for (const FieldRef& f : outer.fields) op.fields.emplace_back(f.name);
  for (const FieldRef& f : inner.fields) op.fields.emplace_back(f.name);
  return &op;
}

// A {{with}} of a chain, without an else, whose body reads nothing but
// chains of its dot ({{with .Flags}}{{if .Solo}}...{{end}}{{end}}), laid out
// in the list that holds it: a test of the chain, then the body with each of
// its chains read from where the {{with}}'s starts (".Flags.Solo"), so that
// the walk takes no list and no dot of its own for it. False for another {{with}}.
bool layOutWithInPlace(Variant& v, const Node& node, std::vector<Step>& steps) {
  const Operand* outer = chainOf(node);
  if (outer == nullptr || outer->fields.empty() || !node.elseBody.empty() || !readsChainsOfDotAlone(v, node.body)) {
    return false;
  }
  const std::size_t test = steps.size();
  Step ifNot = stepOf(Step::Kind::IfNot, &node);
  ifNot.chain = outer;
  steps.push_back(ifNot);
  for (const auto& inner : node.body) {
    if (inner->kind == Node::Kind::Text) {
      layOutText(v, *inner, steps);
      continue;
    }
    const Operand* chain = joinedChain(v, *outer, *dotChainOf(*inner));
    if (inner->kind == Node::Kind::Action) {
      Step print = stepOf(Step::Kind::Print, inner.get());
      print.chain = chain;
      print.escape = &v.actions[inner->id];
      steps.push_back(print);
      continue;
    }
    Step choose = stepOf(Step::Kind::Choose, inner.get());
    textAlone(v, inner->body, choose.branches[1]);
    textAlone(v, inner->elseBody, choose.branches[0]);
    choose.chain = chain;
    steps.push_back(choose);
  }
  steps[test].target = static_cast<std::uint32_t>(steps.size());
  return true;
}

// An {{if}} and its branches, in place: the test jumps past the body when false,
// the body jumps past the else branch when there is one. Branches of a text at
// most are a Choose, which takes no jump.
void layOutIf(Variant& v, const Node& node, std::vector<Step>& steps) {
  if (layOutChoose(v, node, steps)) return;
  const std::size_t test = steps.size();
  Step ifNot = stepOf(Step::Kind::IfNot, &node);
  ifNot.chain = chainOf(node);
  ifNot.comparison = comparisonOf(node);
  compareInPlace(ifNot.comparison, ifNot);
  steps.push_back(ifNot);
  layOutSteps(v, node.body, steps);
  if (node.elseBody.empty()) {
    steps[test].target = static_cast<std::uint32_t>(steps.size());
    return;
  }
  const std::size_t jump = steps.size();
  steps.push_back(stepOf(Step::Kind::Jump, nullptr));
  steps[test].target = static_cast<std::uint32_t>(steps.size());
  layOutSteps(v, node.elseBody, steps);
  steps[jump].target = static_cast<std::uint32_t>(steps.size());
}

// The variables a {{range}} sets in each round.
void bindSlots(const Node& range, Step& step) {
  const std::vector<std::uint32_t>& slots = range.pipe->slots;
  step.boundSlots = static_cast<std::uint8_t>(std::min<std::size_t>(slots.size(), 2));
  if (slots.size() == 1) step.elementSlot = slots[0];
  if (slots.size() == 2) {
    step.keySlot = slots[0];
    step.elementSlot = slots[1];
  }
}

void layOutSteps(Variant& v, const NodeList& nodes, std::vector<Step>& steps) {
  for (const auto& node : nodes) {
    switch (node->kind) {
      case Node::Kind::Text: layOutText(v, *node, steps); break;
      case Node::Kind::Action: {
        const Operand* chain = chainOf(*node);
        const Operand* assigned = chain != nullptr ? nullptr : chainOf(*node, true);
        const Command* call = chain != nullptr || assigned != nullptr ? nullptr : writerCallOf(*node);
        Step step = stepOf(chain != nullptr      ? Step::Kind::Print
                           : assigned != nullptr ? Step::Kind::Assign
                           : call != nullptr     ? Step::Kind::Write
                                                 : Step::Kind::Action,
                           node.get());
        step.chain = chain != nullptr ? chain : assigned;
        step.call = call;
        step.write = call != nullptr ? call->args.front().function->writer() : nullptr;
        if (call != nullptr && call->args.size() == 2 && onDotOrVariable(call->args[1])) step.chain = &call->args[1];
        step.escape = &v.actions[node->id];
        steps.push_back(step);
        break;
      }
      case Node::Kind::If: layOutIf(v, *node, steps); break;
      case Node::Kind::With:
        if (layOutChoose(v, *node, steps) || layOutWithInPlace(v, *node, steps)) break;
        [[fallthrough]];
      case Node::Kind::Range:
        steps.push_back(stepOf(node->kind == Node::Kind::With ? Step::Kind::With : Step::Kind::Range, node.get()));
        // A {{range}}'s variables are set in each round, not to its pipeline:
        // a range that sets them reads its chain as one that sets none.
        steps.back().chain = chainOf(*node, node->kind == Node::Kind::Range && !node->pipe->slots.empty());
        if (node->kind == Node::Kind::Range) bindSlots(*node, steps.back());
        layOutSteps(v, node->body, v.lists[node->bodyList]);
        layOutSteps(v, node->elseBody, v.lists[node->elseList]);
        break;
      case Node::Kind::Template: steps.push_back(stepOf(Step::Kind::Template, node.get())); break;
      case Node::Kind::Break: steps.push_back(stepOf(Step::Kind::Break, node.get())); break;
      case Node::Kind::Continue: steps.push_back(stepOf(Step::Kind::Continue, node.get())); break;
    }
  }
}

// Whether the action is one command of one operand with a field chain
// ("(index . 0).Date.Title"), which the executor follows in place.
bool chainedOperand(const Node& action) {
  const Pipeline& p = *action.pipe;
  return p.slots.empty() && p.commands.size() == 1 && p.commands.front().args.size() == 1 &&
         !p.commands.front().args.front().fields.empty();
}

bool jumps(const Step& step) { return step.kind == Step::Kind::IfNot || step.kind == Step::Kind::Jump; }

// Hands each Text step's text to the step after it where no jump lands on
// that one, so that the walk takes one turn for both.
void mergeTexts(std::vector<Step>& steps) {
  std::vector<bool> landedOn(steps.size() + 1, false);
  for (const Step& step : steps) {
    if (jumps(step)) landedOn[step.target] = true;
  }
  std::vector<std::uint32_t> movedTo(steps.size() + 1);
  std::vector<Step> merged;
  merged.reserve(steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    movedTo[i] = static_cast<std::uint32_t>(merged.size());
    const bool takesText = steps[i].kind == Step::Kind::Text && i + 1 < steps.size() &&
                           steps[i + 1].kind != Step::Kind::Text && !landedOn[i + 1];
    if (!takesText) {
      merged.push_back(steps[i]);
      continue;
    }
    Step next = steps[i + 1];
    next.text = steps[i].text;
    next.size = steps[i].size;
    movedTo[++i] = static_cast<std::uint32_t>(merged.size());
    merged.push_back(next);
  }
  movedTo[steps.size()] = static_cast<std::uint32_t>(merged.size());
  for (Step& step : merged) {
    if (jumps(step)) step.target = movedTo[step.target];
  }
  steps = std::move(merged);
}

}  // namespace

void layOut(Variant& v) {
  v.lists.assign(v.def->listCount, {});
  layOutSteps(v, v.def->body, v.lists[v.def->bodyList]);
  for (std::vector<Step>& steps : v.lists) {
    mergeTexts(steps);
    for (Step& step : steps) {
      // A comparison's subject with a field chain is read through the step's cache.
      if (step.subject != nullptr && !step.subject->fields.empty()) step.cache = &v.chainCaches.emplace_back();
      if (step.kind == Step::Kind::Action && chainedOperand(*step.node)) step.cache = &v.chainCaches.emplace_back();
      if (step.chain == nullptr) continue;
      startAt(*step.chain, step);
      step.plain = step.chain->fields.empty();
      if (!step.plain) step.cache = &v.chainCaches.emplace_back();
      if (step.chain->fields.size() == 1) step.key = &step.chain->fields.front();
    }
  }
  linkLists(v);
}

void linkLists(Variant& v) {
  const auto span = [&v](std::uint32_t list) {
    const std::vector<Step>& steps = v.lists[list];
    return StepSpan{steps.data(), steps.data() + steps.size()};
  };
  for (std::vector<Step>& steps : v.lists) {
    for (Step& step : steps) {
      if (step.kind != Step::Kind::With && step.kind != Step::Kind::Range) continue;
      step.body = span(step.node->bodyList);
      step.orElse = span(step.node->elseList);
      // A body resolved by an earlier render (at load) holds the old steps.
      step.resolved.body.store(nullptr, std::memory_order_relaxed);
    }
  }
}

const Variant& Escaper::variant(const TemplateDef& def, const Context& start) {
  const auto key = std::make_pair(&def, start.key());
  if (auto it = done_.find(key); it != done_.end()) return *it->second;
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
    done_.erase(key);
    throw;
  }
  return v;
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
      std::string error;
      auto escape = escapeFor(c, error);
      if (!escape) fail(node.pos, error);
      v.actions[node.id] = *escape;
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
