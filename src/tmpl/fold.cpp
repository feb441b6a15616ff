#include "tmpl/internal/fold.hpp"

#include <map>
#include <string>

#include "tmpl/errors.hpp"
#include "tmpl/internal/exec.hpp"

namespace tmpl {
namespace {

// Whether a variant's output depends on its dot alone: nothing in it, or in
// what it calls, reads a registered function (which may read the clock or any
// other state). A template that takes part in a cycle of calls counts as
// impure, which leaves recursion to the render with its depth limit.
class Purity {
 public:
  bool pure(const Variant& v) {
    if (auto known = verdicts_.find(&v); known != verdicts_.end()) return known->second;
    verdicts_[&v] = false;  // while its own calls are judged
    const bool verdict = nodesPure(v, v.def->body);
    verdicts_[&v] = verdict;
    return verdict;
  }

 private:
  bool nodesPure(const Variant& v, const NodeList& nodes) {
    for (const auto& node : nodes) {
      if (node->pipe && !pipelinePure(*node->pipe)) return false;
      if (node->kind == Node::Kind::Template && !pure(*v.calls[node->id])) return false;
      if (!nodesPure(v, node->body) || !nodesPure(v, node->elseBody)) return false;
    }
    return true;
  }

  static bool pipelinePure(const Pipeline& p) {
    for (const Command& cmd : p.commands) {
      for (const Operand& op : cmd.args) {
        if (op.kind == Operand::Kind::Function) return false;
        if (op.kind == Operand::Kind::Pipe && !pipelinePure(*op.pipe)) return false;
      }
    }
    return true;
  }

  std::map<const Variant*, bool> verdicts_;
};

// The call's argument when it is one operand without a field chain (and sets
// no variable), else nullptr; `given` tells whether the call has an argument.
const Operand* loneArgument(const Node& call, bool& given) {
  given = call.pipe != nullptr;
  if (!given) return nullptr;
  const Pipeline& p = *call.pipe;
  if (!p.slots.empty() || p.commands.size() != 1 || p.commands.front().args.size() != 1) return nullptr;
  const Operand& op = p.commands.front().args.front();
  return op.fields.empty() ? &op : nullptr;
}

// The value a call passes when it is known at load: nothing (nil) or a literal
// without a field chain. False for any other argument.
bool constantArgument(const Node& call, Value& argument) {
  bool given = false;
  const Operand* op = loneArgument(call, given);
  if (!given) return true;
  if (op == nullptr || op->kind != Operand::Kind::Literal) return false;
  argument = op->literal.borrowed();
  return true;
}

// Whether the call's argument can be left unread: nothing, a literal, or dot
// or a variable alone, none of which can fail.
bool plainArgument(const Node& call) {
  bool given = false;
  const Operand* op = loneArgument(call, given);
  if (!given) return true;
  return op != nullptr && (op->kind == Operand::Kind::Literal || op->kind == Operand::Kind::Dot ||
                           op->kind == Operand::Kind::Variable);
}

// Whether the template only writes texts and calls writers without arguments:
// it reads neither its dot nor a variable and walks no list of its own.
bool writesTextsAlone(const Variant& callee) {
  for (const Step& step : callee.lists[callee.def->bodyList]) {
    const bool text = step.kind == Step::Kind::Text;
    const bool writer = step.kind == Step::Kind::Write && step.chain == nullptr && step.call->args.size() == 1;
    if (!text && !writer) return false;
  }
  return true;
}

// The list with each inlinable call replaced by its callee's steps, jumps
// moved along.
void inlineCalls(const Variant& v, std::vector<Step>& steps) {
  std::vector<Step> laidOut;
  std::vector<std::uint32_t> movedTo(steps.size() + 1);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    movedTo[i] = static_cast<std::uint32_t>(laidOut.size());
    const Step& step = steps[i];
    const Variant* callee = step.kind == Step::Kind::Template ? v.calls[step.node->id] : nullptr;
    if (callee == nullptr || !plainArgument(*step.node) || !writesTextsAlone(*callee)) {
      laidOut.push_back(step);
      continue;
    }
    if (step.size != 0) {
      // The text before the call, which the call's step wrote.
      Step text;
      text.text = step.text;
      text.size = step.size;
      laidOut.push_back(text);
    }
    for (Step inner : callee->lists[callee->def->bodyList]) {
      if (inner.kind == Step::Kind::Write && inner.inlinedFrom == nullptr) inner.inlinedFrom = callee;
      laidOut.push_back(inner);
    }
  }
  movedTo[steps.size()] = static_cast<std::uint32_t>(laidOut.size());
  for (Step& step : laidOut) {
    if (step.kind == Step::Kind::IfNot || step.kind == Step::Kind::Jump) step.target = movedTo[step.target];
  }
  steps = std::move(laidOut);
}

void foldVariant(Variant& v, Purity& purity) {
  for (std::vector<Step>& steps : v.lists) {
    for (Step& step : steps) {
      if (step.kind != Step::Kind::Template) continue;
      Value argument;
      const Variant& callee = *v.calls[step.node->id];
      if (!constantArgument(*step.node, argument) || !purity.pure(callee)) continue;
      std::string text(step.text, step.size);
      try {
        runVariant(callee, argument, text);
      } catch (const ExecError&) {
        continue;
      }
      const std::string& kept = v.foldedTexts.emplace_back(std::move(text));
      step.kind = Step::Kind::Text;
      step.text = kept.data();
      step.size = kept.size();
    }
  }
}

}  // namespace

void foldConstantCalls(std::deque<Variant>& variants) {
  Purity purity;
  for (Variant& v : variants) foldVariant(v, purity);
  for (Variant& v : variants) {
    for (std::vector<Step>& steps : v.lists) inlineCalls(v, steps);
    linkLists(v);
  }
}

}  // namespace tmpl
