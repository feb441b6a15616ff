#include "tmpl/internal/compile.hpp"

#include <map>
#include <string>

#include "tmpl/internal/emit.hpp"
#include "tmpl/internal/exec.hpp"

namespace tmpl {
namespace {

bool readsDot(const NodeList& nodes);

bool readsDot(const Pipeline& p) {
  for (const Command& cmd : p.commands) {
    for (const Operand& op : cmd.args) {
      if (op.kind == Operand::Kind::Dot) return true;
      if (op.kind == Operand::Kind::Pipe && readsDot(*op.pipe)) return true;
    }
  }
  return false;
}

// Whether running the nodes reads dot, apart from the bodies of {{with}} and
// {{range}}, which have a dot of their own.
bool readsDot(const NodeList& nodes) {
  for (const auto& node : nodes) {
    if (node->pipe && readsDot(*node->pipe)) return true;
    const bool ownDot = node->kind == Node::Kind::With || node->kind == Node::Kind::Range;
    if ((!ownDot && readsDot(node->body)) || readsDot(node->elseBody)) return true;
  }
  return false;
}

class Compiler {
 public:
  explicit Compiler(Variant& v) : v_(v), program_(v.program) {}

  void list(const NodeList& nodes) {
    for (const auto& node : nodes) this->node(*node);
  }

 private:
  void node(const Node& node) {
    switch (node.kind) {
      case Node::Kind::Text: return text(v_.texts[node.id]);
      case Node::Kind::Action: {
        if (const Operand* literal = node.pipe->soleLiteral()) return printed(*literal, v_.actions[node.id]);
        const bool sets = !node.pipe->slots.empty();
        Step& step = add(sets ? Step::Kind::Set : Step::Kind::Print, node);
        if (!sets) step.escape = &v_.actions[node.id];
        return;
      }
      case Node::Kind::If: return conditional(node);
      case Node::Kind::With:
      case Node::Kind::Range: return scoped(node);
      case Node::Kind::Template: add(Step::Kind::Call, node).callee = v_.calls[node.id]; return;
      case Node::Kind::Break: add(Step::Kind::Break, node); return;
      case Node::Kind::Continue: add(Step::Kind::Continue, node); return;
    }
  }

  // Trim markers and comments leave many texts empty: a run need not meet them.
  void text(std::string_view text) {
    if (text.empty()) return;
    Step step;
    step.text = text;
    program_.push_back(step);
  }

  // A printed literal writes the same text on every run: it is escaped once, here.
  void printed(const Operand& literal, const Escape& escape) {
    std::string escaped;
    std::string scratch;
    emitEscaped(escape, literal.literal, escaped, scratch);
    text(v_.foldedTexts.emplace_back(std::move(escaped)));
  }

  Step& add(Step::Kind kind, const Node& node) {
    Step& step = program_.emplace_back();
    step.kind = kind;
    step.pipe = node.pipe.get();
    step.pos = node.pos;
    const bool readsChain = kind == Step::Kind::Print || kind == Step::Kind::Test || kind == Step::Kind::With;
    if (readsChain && step.pipe->slots.empty()) step.chain = step.pipe->fieldChain;
    return step;
  }

  // Test, body, and where there is an else branch, a Jump over it and the branch.
  void conditional(const Node& node) {
    const std::size_t test = here();
    add(Step::Kind::Test, node);
    list(node.body);
    if (node.elseBody.empty()) {
      program_[test].next = here();
      return;
    }
    const std::size_t jump = here();
    add(Step::Kind::Jump, node);
    program_[test].next = here();
    list(node.elseBody);
    program_[jump].next = here();
  }

  // A With or Range: the step, its body, its else branch.
  void scoped(const Node& node) {
    if (node.kind == Node::Kind::With && knownBranch(node)) return;
    const std::size_t at = here();
    add(node.kind == Node::Kind::With ? Step::Kind::With : Step::Kind::Range, node);
    list(node.body);
    program_[at].next = here();
    list(node.elseBody);
    program_[at].end = here();
  }

  // A {{with}} of a literal takes the same branch on every run. Its else
  // branch keeps dot, and a body that does not read dot needs none: either
  // is compiled alone, without the step. False where the step is needed.
  bool knownBranch(const Node& node) {
    const Operand* literal = node.pipe->soleLiteral();
    if (literal == nullptr) return false;
    if (!literal->literal.truthy()) {
      list(node.elseBody);
      return true;
    }
    if (readsDot(node.body)) return false;
    list(node.body);
    return true;
  }

  std::uint32_t here() const { return static_cast<std::uint32_t>(program_.size()); }

  Variant& v_;
  Program& program_;
};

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

// The value a call passes when it is known at load: nothing (nil) or a literal
// without a field chain. False for any other argument.
bool constantArgument(const Step& call, Value& argument) {
  if (call.pipe == nullptr) return true;
  const Operand* literal = call.pipe->soleLiteral();
  if (literal == nullptr) return false;
  argument = literal->literal.borrowed();
  return true;
}

void foldCalls(Variant& v, Purity& purity) {
  for (Step& step : v.program) {
    Value argument;
    if (step.kind != Step::Kind::Call || !constantArgument(step, argument) || !purity.pure(*step.callee)) continue;
    std::string text;
    if (!runVariant(*step.callee, argument, text)) continue;
    step = Step{};
    step.text = v.foldedTexts.emplace_back(std::move(text));
  }
}

// The step numbers where a run goes on or begins other than by going on to
// the next step.
std::vector<bool> landings(const Program& program) {
  std::vector<bool> landed(program.size() + 1, false);
  for (const Step& step : program) {
    const bool jumps = step.kind == Step::Kind::Test || step.kind == Step::Kind::Jump;
    const bool scopes = step.kind == Step::Kind::With || step.kind == Step::Kind::Range;
    if (jumps || scopes) landed[step.next] = true;
    if (scopes) landed[step.end] = true;
  }
  return landed;
}

// Joins each Text step to the Text step before it, and hands it to the step
// after it, which writes it before its own work, where no run lands on that
// step: a run then takes one turn for all of them.
void mergeTexts(Variant& v) {
  Program& program = v.program;
  const std::vector<bool> landed = landings(program);
  std::vector<std::uint32_t> movedTo(program.size() + 1);
  Program merged;
  merged.reserve(program.size());
  for (std::size_t i = 0; i < program.size(); ++i) {
    Step step = program[i];
    const bool afterText = !merged.empty() && merged.back().kind == Step::Kind::Text && !landed[i];
    if (afterText && (step.kind == Step::Kind::Text || step.text.empty())) {
      Step& before = merged.back();
      if (step.kind == Step::Kind::Text) {
        step.text = v.foldedTexts.emplace_back(std::string(before.text) + std::string(step.text));
      } else {
        step.text = before.text;
      }
      before = step;
      movedTo[i] = static_cast<std::uint32_t>(merged.size() - 1);
      continue;
    }
    movedTo[i] = static_cast<std::uint32_t>(merged.size());
    merged.push_back(step);
  }
  movedTo[program.size()] = static_cast<std::uint32_t>(merged.size());
  for (Step& step : merged) {
    step.next = movedTo[step.next];
    step.end = movedTo[step.end];
  }
  program = std::move(merged);
}

}  // namespace

void compileAll(std::deque<Variant>& variants) {
  for (Variant& v : variants) Compiler(v).list(v.def->body);
  Purity purity;
  for (Variant& v : variants) {
    foldCalls(v, purity);
    mergeTexts(v);
  }
}

}  // namespace tmpl
