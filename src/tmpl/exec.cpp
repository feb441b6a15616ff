#include "tmpl/internal/exec.hpp"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "tmpl/internal/emit.hpp"
#include "tmpl/errors.hpp"
#include "tmpl/escape.hpp"
#include "tmpl/internal/print.hpp"
#include "tmpl/internal/resolve.hpp"

namespace tmpl {
namespace {

// Deeper {{template}} nesting is a runaway recursion; stopping it keeps the
// thread's stack intact.
constexpr int kMaxCallDepth = 200;
// Arguments of one call kept on the stack; more go to the heap.
constexpr std::size_t kInlineArgs = 6;
// Variable slots reserved up front, enough for the usual page without regrowth.
constexpr std::size_t kInitialSlots = 64;

// What a key absent from a map reads as.
const Value kNil;

enum class Flow { Normal, Break, Continue };

// The arguments of one call: built in place on the stack (up to kInlineArgs) or
// on the heap, and only as many as the call has.
class Args {
 public:
  explicit Args(std::size_t count) : onHeap_(count > kInlineArgs) {
    if (onHeap_) more_.reserve(count);
  }
  ~Args() {
    if (!onHeap_ && size_ != 0) std::destroy_n(inlineValues(), size_);
  }
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;

  void push(Value v) {
    if (onHeap_) more_.push_back(std::move(v));
    else ::new (static_cast<void*>(storage_ + size_ * sizeof(Value))) Value(std::move(v));
    ++size_;
  }
  std::span<const Value> view() {
    if (onHeap_) return more_;
    if (size_ == 0) return {};
    return {inlineValues(), size_};
  }

 private:
  // The values pushed so far (at least one).
  Value* inlineValues() { return std::launder(reinterpret_cast<Value*>(storage_)); }

  alignas(Value) unsigned char storage_[kInlineArgs * sizeof(Value)];
  std::vector<Value> more_;
  std::size_t size_ = 0;
  bool onHeap_;
};

// What a render works in besides its output: variable slots and the buffers of
// text on its way out. Kept per thread between renders, so that a render
// allocates none of them.
struct Workspace {
  std::vector<Value> slots;
  std::string scratch;      // the text of a text method or writer on its way out
  std::string emitScratch;  // emitEscaped's
};

class Executor {
 public:
  Executor(std::string& out, Workspace& work)
      : out_(out), scratch_(work.scratch), emitScratch_(work.emitScratch), slots_(work.slots) {}

  void call(const Variant& v, const Value& dot, Pos at) {
    if (depth_ >= kMaxCallDepth) {
      fail(at, "templates call each other more than " + std::to_string(kMaxCallDepth) + " deep");
    }
    const Variant* outer = variant_;
    const std::size_t outerBase = base_;
    base_ = slots_.size();
    slots_.resize(base_ + v.def->slotCount);
    frame_ = slots_.data() + base_;
    frame_[0] = dot;
    variant_ = &v;
    ++depth_;
    walk(spanOf(v.def->bodyList), dot);
    --depth_;
    slots_.resize(base_);
    base_ = outerBase;
    // The callee's slots may have moved the caller's.
    frame_ = slots_.data() + base_;
    variant_ = outer;
  }

 private:
  // Failures are kept out of line, so that the paths that do not fail stay
  // small enough to be inlined into each other.
  [[noreturn, gnu::cold, gnu::noinline]] void fail(Pos pos, std::string_view what) const {
    std::string message = "in template \"";
    message += variant_ ? variant_->def->name : "?";
    message += "\": ";
    message += what;
    throw ExecError(positioned(pos, message));
  }

  Value& slot(std::uint32_t index) { return frame_[index]; }

  [[gnu::noinline]] Flow walk(StepSpan steps, const Value& dot) { return walkList<false>(steps, dot); }

  // Walks a list of steps. Tests for the kinds every row of a page meets
  // (print, chosen text, test) one by one, and leaves the others to
  // otherStep: the walk meets every step at this one place, where a jump
  // table on the kind is mispredicted far more than these tests. A resolved
  // body (kResolved, dot a borrowed record of its type) first tests for the
  // kinds that read a member at its place in dot's record.
  template <bool kResolved>
  [[gnu::always_inline]] Flow walkList(StepSpan steps, const Value& dot) {
    const Step* const first = steps.first;
    const Step* const end = steps.end;
    [[maybe_unused]] const auto record = kResolved ? reinterpret_cast<std::uintptr_t>(dot.object()) : 0;
    for (const Step* at = first; at != end;) {
      const Step& step = *at;
      if (step.size != 0) out_.append(step.text, step.size);
      // The resolved kinds come last in Kind: one test keeps the others from them.
      if (kResolved && step.kind >= Step::Kind::PrintAt) {
        const void* member = fixedMember(record, step);
        if (step.kind == Step::Kind::PrintAt) {
          printDirect(step, step.fixedDirect, member);
          ++at;
        } else if (step.kind == Step::Kind::ChooseAt) {
          choose(step, directTruth(step.fixedDirect, member));
          ++at;
        } else if (step.kind == Step::Kind::PrintWrittenAt) {
          printWritten(step, *step.chain, member);
          ++at;
        } else {
          at = directTruth(step.fixedDirect, member) ? at + 1 : first + step.target;
        }
        continue;
      }
      if (step.kind == Step::Kind::Print) {
        print(step, dot);
        ++at;
      } else if (step.kind == Step::Kind::Choose) {
        choose(step, test(step, dot));
        ++at;
      } else if (step.kind == Step::Kind::IfNot) {
        at = test(step, dot) ? at + 1 : first + step.target;
      } else if (step.kind == Step::Kind::Text) {
        ++at;
      } else if (at = otherStep(at, first, dot); at == nullptr) {
        return std::exchange(flow_, Flow::Normal);
      }
    }
    return Flow::Normal;
  }

  // Writes the text of the branch a Choose step takes. A branch on the test
  // itself, not a text chosen by it: the jump is then known as soon as the
  // tested value is read.
  [[gnu::always_inline]] void choose(const Step& step, bool taken) {
    if (taken) {
      if (!step.branches[1].empty()) out_.append(step.branches[1].data(), step.branches[1].size());
    } else if (!step.branches[0].empty()) {
      out_.append(step.branches[0].data(), step.branches[0].size());
    }
  }

  // Where a resolved step's member lies in dot's record, at `record`.
  static const void* fixedMember(std::uintptr_t record, const Step& step) {
    return reinterpret_cast<const void*>(record + step.fixedOffset);
  }

  // A step of a kind met less often than the print, chosen text and test of
  // every row. The step to go on at; null where a {{break}} or {{continue}}
  // was met, in the step or in the lists it walks, which `flow_` then holds.
  // (The walk's place is passed and returned rather than moved through a
  // reference, which would keep it in memory for every step.)
  [[gnu::noinline]] const Step* otherStep(const Step* at, const Step* first, const Value& dot) {
    const Step& step = *at;
    switch (step.kind) {
      case Step::Kind::Write:
        if (step.inlinedFrom != nullptr) {
          writeInlined(step, dot);
        } else {
          writeCall(step, dot);
        }
        break;
      case Step::Kind::Assign: {
        const Value v = stepValue(step, dot);
        for (std::uint32_t s : step.node->pipe->slots) slot(s) = v;
        break;
      }
      case Step::Kind::Action: action(step, dot); break;
      case Step::Kind::Jump: return first + step.target;
      case Step::Kind::With: {
        const Value v = step.chain != nullptr ? stepValue(step, dot) : pipeline(*step.node->pipe, dot, true);
        const bool taken = v.truthy();
        // Most {{with}} have no else branch: a walk of no steps is left out.
        if (taken || !step.orElse.empty()) {
          if (const Flow flow = taken ? walk(step.body, v) : walk(step.orElse, dot); flow != Flow::Normal) {
            return stopWith(flow);
          }
        }
        break;
      }
      case Step::Kind::Template: {
        const Node& node = *step.node;
        const Value arg = node.pipe ? pipeline(*node.pipe, dot, false) : Value();
        call(*variant_->calls[node.id], arg, node.pos);
        break;
      }
      case Step::Kind::Range:
        if (const Flow flow = range(step, dot); flow != Flow::Normal) return stopWith(flow);
        break;
      case Step::Kind::Break: return stopWith(Flow::Break);
      case Step::Kind::Continue: return stopWith(Flow::Continue);
      case Step::Kind::Print:
      case Step::Kind::Choose:
      case Step::Kind::IfNot:
      case Step::Kind::Text:
      case Step::Kind::PrintAt:
      case Step::Kind::ChooseAt:
      case Step::Kind::IfNotAt:
      case Step::Kind::PrintWrittenAt: break;  // taken by the walk itself
    }
    return at + 1;
  }

  const Step* stopWith(Flow flow) {
    flow_ = flow;
    return nullptr;
  }

  void action(const Step& step, const Value& dot) {
    const Node& node = *step.node;
    const Escape& escape = *step.escape;
    const Pipeline& p = *node.pipe;
    if (p.slots.empty() && p.commands.size() == 1 && emitInPlace(step, p.commands.front(), dot)) return;
    const Value v = pipeline(p, dot, true);
    if (!p.slots.empty()) return;
    emit(node, escape, v);
  }

  // Writes a text read in place; HTML text, quoted attributes and the parts of
  // URLs in them, the most common places, escape it without a value made of it.
  void emitText(const Escape& escape, std::string_view text) {
    if (escape.layer != Context::Delim::Space) {
      if (escape.primary == Escape::Primary::Html) return escapeHtml(text, out_);
      // Percent-encoding leaves nothing for a quoted attribute's layer to escape.
      if (escape.primary == Escape::Primary::UrlPart) return escapeUrlComponent(text, out_);
    }
    emitEscapedText(escape, text, out_, emitScratch_);
  }

  void emit(const Node& node, const Escape& escape, const Value& v) {
    try {
      emitEscaped(escape, v, out_, emitScratch_);
    } catch (const ValueError& e) {
      fail(node.pos, e.what());
    }
  }

  // A Write step of a template whose call runs in this walk: run as that
  // template's, which a failure then names.
  void writeInlined(const Step& step, const Value& dot) {
    struct Restore {
      const Variant*& variant;
      const Variant* outer;
      ~Restore() { variant = outer; }
    } restore{variant_, variant_};
    variant_ = step.inlinedFrom;
    writeCall(step, dot);
  }

  // Writes the text of a Write step's call, made straight into the output; a
  // chain that is its one argument is read through the step's cache.
  void writeCall(const Step& step, const Value& dot) {
    const Command& cmd = *step.call;
    const Operand& fn = cmd.args.front();
    // No argument, or one chain, needs no argument list of its own.
    if (cmd.args.size() == 1 || step.chain != nullptr) {
      Value arg;
      std::span<const Value> args;
      if (const Value* entry = step.chain != nullptr ? entryIn(step, stepStart(step, dot)) : nullptr) {
        args = {entry, 1};
      } else if (step.chain != nullptr) {
        arg = chainValue(*step.chain, dot, step.cache);
        args = {&arg, 1};
      }
      writeEscaped(*step.node, *step.escape, fn.pos, fn.name, [&](std::string& to) { (*step.write)(args, to); });
      return;
    }
    Args args(cmd.args.size() - 1);
    collect(cmd, dot, nullptr, args);
    writeEscaped(*step.node, *step.escape, fn.pos, fn.name, [&](std::string& to) { (*step.write)(args.view(), to); });
  }

  // Writes an action of one command that is a field chain alone, reading the
  // chain in place; a text method at the chain's end, like a writer, writes
  // its text without making a value of it. False (having evaluated nothing)
  // when the command is of another shape.
  bool emitInPlace(const Step& step, const Command& cmd, const Value& dot) {
    const Operand& first = cmd.args.front();
    if (first.fields.empty() || cmd.args.size() != 1 || first.kind == Operand::Kind::Builtin ||
        first.kind == Operand::Kind::Function) {
      return false;
    }
    Value temporary;
    const Value& start = baseOf(first, dot, temporary);
    if (const void* record = cachedWriterRecord(step.cache, start)) {
      printWritten(step, first, record);
      return true;
    }
    printChain(*step.node, first, start, *step.escape, step.cache);
    return true;
  }

  // Writes the value of a Print step; a text member the step's cache knows is
  // written without a turn through the general chain.
  void print(const Step& step, const Value& dot) {
    const Value& start = stepStart(step, dot);
    if (step.plain && start.kind() == Value::Kind::Text) return emitText(*step.escape, start.text());
    RecordMember::Direct direct = RecordMember::Direct::None;
    if (const void* at = cachedMember(step.cache, start, direct); at != nullptr && printDirect(step, direct, at)) return;
    if (const Value* entry = entryIn(step, start)) return printValue(*step.node, *step.escape, *entry);
    if (const void* record = cachedWriterRecord(step.cache, start)) return printWritten(step, *step.chain, record);
    printAnyWay(step, start);
  }

  // Writes a text or integer member lying at `at`; false (having written
  // nothing) for a member of another kind. Inlined into the print of every
  // row, where a call would cost more than the write.
  [[gnu::always_inline]] bool printDirect(const Step& step, RecordMember::Direct direct, const void* at) {
    if (direct == RecordMember::Direct::Text) {
      emitText(*step.escape, *static_cast<const std::string*>(at));
      return true;
    }
    if (direct == RecordMember::Direct::Int) {
      const std::int64_t i = *static_cast<const std::int64_t*>(at);
      // In HTML text and quoted attributes the digits are written as they are.
      if (step.escape->primary == Escape::Primary::Html && step.escape->layer != Context::Delim::Space) {
        printInteger(i, out_);
      } else {
        emit(*step.node, *step.escape, Value(i));
      }
      return true;
    }
    return false;
  }

  // Writes the text of the text method at the end of a Print step's chain,
  // which the step's cache knows, of `record`.
  [[gnu::noinline]] void printWritten(const Step& step, const Operand& op, const void* record) {
    const RecordMember& m = *step.cache->member.load(std::memory_order_relaxed);
    writeEscaped(*step.node, *step.escape, op.pos, m.name, [&](std::string& to) { m.write(m, record, to); });
  }

  [[gnu::noinline]] void printAnyWay(const Step& step, const Value& start) {
    RecordMember::Direct direct = RecordMember::Direct::None;
    if (const void* at = cachedAfterKey(*step.chain, step.cache, start, direct); at != nullptr && printDirect(step, direct, at)) {
      return;
    }
    const Operand& op = *step.chain;
    if (const Value* v = mapChainInPlace(op, start, step.cache)) return printValue(*step.node, *step.escape, *v);
    if (Value found; mapKey(op, start, found) || throughMapsAlone(op, start, step.cache, found)) {
      return printValue(*step.node, *step.escape, found);
    }
    if (!op.fields.empty()) return printChain(*step.node, op, start, *step.escape, step.cache);
    printValue(*step.node, *step.escape, start);
  }

  void printValue(const Node& node, const Escape& escape, const Value& v) {
    if (v.kind() == Value::Kind::Text) return emitText(escape, v.text());
    emit(node, escape, v);
  }

  // Reads a chain that is one key of a map (".orderID" on the page data) into
  // `found`, as field() does; false for a chain of another shape.
  bool mapKey(const Operand& op, const Value& start, Value& found) {
    if (op.fields.size() != 1 || start.kind() != Value::Kind::Map) return false;
    mapFind(start, op.fields.front(), found);
    return true;
  }

  // find(index) with the index where the place found its name last, keeping
  // the index find leaves.
  template <class Find>
  static auto hinted(const FieldRef& ref, Find&& find) {
    std::uint32_t index = ref.mapIndex.load(std::memory_order_relaxed);
    const std::uint32_t was = index;
    const auto result = find(index);
    if (index != was) ref.mapIndex.store(index, std::memory_order_relaxed);
    return result;
  }

  // map.mapFind of the name, trying first where the place found it last.
  static bool mapFind(const Value& map, const FieldRef& ref, Value& found) {
    return hinted(ref, [&](std::uint32_t& index) { return map.mapFind(ref.name, found, index); });
  }

  // What a step's chain of one name finds in a borrowed map of page data,
  // read in place: the entry's value, or nil where the key is absent. Null
  // where the chain has more names or `start` is no such map: the chain is
  // then read the general way.
  static const Value* entryIn(const Step& step, const Value& start) {
    if (step.key == nullptr || start.kind() != Value::Kind::Map || start.owned()) return nullptr;
    if (const Value* found = entryOf(start, *step.key)) return found;
    return start.valueMap() != nullptr ? &kNil : nullptr;
  }

  // Writes the value at the end of op's field chain from `start`; a text
  // method at the chain's end, like a writer, writes its text without making a
  // value of it.
  void printChain(const Node& node, const Operand& op, const Value& start, const Escape& escape,
                  ChainCache* cache = nullptr) {
    if (const ChainEnd end = follow(op, start, cache); end.member != nullptr) {
      const RecordMember& m = *end.member;
      if (m.write != nullptr) {
        writeEscaped(node, escape, op.pos, m.name, [&](std::string& to) { m.write(m, end.record, to); });
      } else if (m.direct == RecordMember::Direct::Text) {
        emitText(escape, *static_cast<const std::string*>(end.value));
      } else {
        emit(node, escape, valueAt(op, end));
      }
      return;
    }
    const std::size_t last = op.fields.size() - 1;
    Value held;
    const Value* receiver = &start;
    for (std::size_t i = 0; i < last; ++i) {
      held = field(op, *receiver, op.fields[i], {});
      receiver = &held;
    }
    const FieldRef& name = op.fields[last];
    if (receiver->kind() == Value::Kind::Record) {
      const RecordMember& m = lookup(op, name, receiver->recordType());
      if (m.write != nullptr) {
        writeEscaped(node, escape, op.pos, name.name, [&](std::string& to) { receiver->writeMember(m, to); });
        return;
      }
      emit(node, escape, member(op, *receiver, m, {}));
      return;
    }
    emit(node, escape, field(op, *receiver, name, {}));
  }

  StepSpan spanOf(std::uint32_t list) const {
    const std::vector<Step>& steps = variant_->lists[list];
    return {steps.data(), steps.data() + steps.size()};
  }

  // One round of a range body; false when the loop must stop.
  template <class KeyOf>
  bool round(const Step& step, KeyOf&& keyOf, const Value& element) {
    bindRound(step, keyOf, element);
    return walk(step.body, element) != Flow::Break;
  }

  // Sets a range's variables for one round; the key, keyOf(), is made only
  // where a variable is set to it.
  template <class KeyOf>
  void bindRound(const Step& step, KeyOf&& keyOf, const Value& element) {
    if (step.boundSlots == 1) slot(step.elementSlot) = element;
    if (step.boundSlots == 2) {
      slot(step.keySlot) = keyOf();
      slot(step.elementSlot) = element;
    }
  }

  // The rounds of a range over records from element `from` on, each walking
  // the body resolved for their type; the walk is part of this loop, so that
  // a round costs no call of its own.
  [[gnu::noinline]] void resolvedRounds(const Step& step, const RecordRun& run, std::size_t from, std::size_t n,
                                        const ResolvedBody& resolved) {
    const StepSpan body{resolved.steps.data(), resolved.steps.data() + resolved.steps.size()};
    for (std::size_t i = from; i < n; ++i) {
      const Value element = Value::borrowRecord(run.first + i * run.stride, run.type);
      bindRound(step, [i] { return Value(static_cast<std::int64_t>(i)); }, element);
      if (walkList<true>(body, element) == Flow::Break) return;
    }
  }

  // The body of a range over records of `type` resolved for that type, where
  // one is; after the first round of such a range, which has filled the
  // caches of the steps it ran, it is built.
  const ResolvedBody* resolvedFor(const Step& step, const RecordType& type, bool firstRoundRun) {
    const ResolvedBody* body = step.resolved.body.load(std::memory_order_acquire);
    if (body == nullptr && firstRoundRun) body = &resolveBody(*variant_, step, type);
    return body != nullptr && body->type == &type ? body : nullptr;
  }

  Flow range(const Step& step, const Value& dot) {
    const Node& node = *step.node;
    const Value v = step.chain != nullptr ? stepValue(step, dot) : pipeline(*node.pipe, dot, false);
    bool any = false;
    if (RecordRun run; v.kind() == Value::Kind::List && v.listRecords(run)) {
      const std::size_t n = v.listSize();
      any = n != 0;
      std::size_t i = 0;
      const ResolvedBody* resolved = resolvedFor(step, *run.type, false);
      for (; i < n && resolved == nullptr; ++i) {
        const Value element = Value::borrowRecord(run.first + i * run.stride, run.type);
        if (!round(step, [i] { return Value(static_cast<std::int64_t>(i)); }, element)) return Flow::Normal;
        if (i == 0) resolved = resolvedFor(step, *run.type, true);
      }
      if (resolved != nullptr) resolvedRounds(step, run, i, n, *resolved);
    } else if (v.kind() == Value::Kind::List) {
      const std::size_t n = v.listSize();
      any = n != 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (!round(step, [i] { return Value(static_cast<std::int64_t>(i)); }, v.listAt(i))) break;
      }
    } else if (v.kind() == Value::Kind::Map) {
      v.mapForEach([&](std::string_view key, const Value& element) {
        any = true;
        return round(step, [&] { return v.mapKey(key); }, element);
      });
    } else if (!v.isNil()) {
      fail(node.pos, "{{range}} needs a list or a map, not " + std::string(kindName(v)));
    }
    if (!any) return walk(step.orElse, dot);
    return Flow::Normal;
  }

  // The truth of an IfNot or Choose step's pipeline. Dot or a variable alone,
  // two texts compared and a direct member the step's cache knows are tested
  // where they lie.
  bool test(const Step& step, const Value& dot) {
    if (step.subject != nullptr) {
      std::string_view left, right;
      if (subjectText(step, stepStart(step, dot), left) && againstText(step, dot, right)) {
        return (left == right) == step.equal;
      }
      return compareAnyWay(step, dot);
    }
    if (step.plain) return stepStart(step, dot).truthy();
    RecordMember::Direct direct = RecordMember::Direct::None;
    if (step.cache != nullptr) {
      const Value& start = stepStart(step, dot);
      if (const void* at = cachedMember(step.cache, start, direct)) return directTruth(direct, at);
      if (const Value* entry = entryIn(step, start)) return entry->truthy();
    }
    return testAnyWay(step, dot);
  }

  // The text a comparison step's subject reads from `start` without a value
  // made of it: dot or a variable that is a text, or a text member the step's
  // cache knows. False for anything else, having read nothing.
  static bool subjectText(const Step& step, const Value& start, std::string_view& text) {
    if (step.cache == nullptr) {
      if (start.kind() != Value::Kind::Text) return false;
      text = start.text();
      return true;
    }
    RecordMember::Direct direct = RecordMember::Direct::None;
    const void* at = cachedMember(step.cache, start, direct);
    if (at == nullptr || direct != RecordMember::Direct::Text) return false;
    text = *static_cast<const std::string*>(at);
    return true;
  }

  // The text a comparison step compares its subject with, where it is one.
  bool againstText(const Step& step, const Value& dot, std::string_view& text) {
    if (step.against == nullptr) {
      text = step.literal;
      return true;
    }
    const Value& other = chainStart(*step.against, dot);
    if (other.kind() != Value::Kind::Text) return false;
    text = other.text();
    return true;
  }

  // A comparison step whose cache does not know its subject yet, or whose
  // operands are not both texts: the subject's chain is followed in place
  // (filling the cache) and a text member compared there; any other value
  // takes the general comparison, which fails as it would have.
  [[gnu::noinline]] bool compareAnyWay(const Step& step, const Value& dot) {
    std::string_view right;
    if (step.cache != nullptr && againstText(step, dot, right)) {
      const ChainEnd end = follow(*step.subject, stepStart(step, dot), step.cache);
      if (end.member != nullptr && end.member->direct == RecordMember::Direct::Text) {
        return (*static_cast<const std::string*>(end.value) == right) == step.equal;
      }
    }
    return compare(*step.comparison, dot);
  }

  [[gnu::noinline]] bool testAnyWay(const Step& step, const Value& dot) {
    if (step.comparison != nullptr) return compare(*step.comparison, dot);
    if (step.chain != nullptr) {
      const Operand& op = *step.chain;
      const Value& start = chainStart(op, dot);
      if (op.fields.empty()) return start.truthy();
      if (!startsAtRecord(start)) {
        if (const Value* v = mapChainInPlace(op, start, step.cache)) return v->truthy();
        if (Value found; mapChain(op, start, step.cache, found)) return found.truthy();
      }
      if (const ChainEnd end = follow(op, start, step.cache); end.member != nullptr) return truthyAt(op, end);
      return chainAnyWay(op, start, step.cache).truthy();
    }
    return pipeline(*step.node->pipe, dot, true).truthy();
  }

  Value pipeline(const Pipeline& p, const Value& dot, bool bind) {
    if (p.fieldChain != nullptr && p.slots.empty()) return chainValue(*p.fieldChain, dot, nullptr);
    Value v = command(p.commands.front(), dot, nullptr);
    for (std::size_t i = 1; i < p.commands.size(); ++i) v = command(p.commands[i], dot, &v);
    if (bind) {
      for (std::uint32_t s : p.slots) slot(s) = v;
    }
    return v;
  }

  Value command(const Command& cmd, const Value& dot, const Value* final) {
    const Operand& first = cmd.args.front();
    if (first.kind == Operand::Kind::Builtin &&
        (first.builtin == BuiltinId::And || first.builtin == BuiltinId::Or)) {
      return andOr(cmd, dot, final);
    }
    const std::size_t count = cmd.args.size() - 1 + (final ? 1 : 0);
    if (first.kind == Operand::Kind::Builtin && count == 2 && !final &&
        (first.builtin == BuiltinId::Eq || first.builtin == BuiltinId::Ne)) {
      return Value(compare(cmd, dot));
    }
    if (first.kind == Operand::Kind::Builtin && first.builtin == BuiltinId::Index && count == 2 && !final) {
      if (Value found; listElement(cmd, dot, found)) return found;
    }
    if (first.kind == Operand::Kind::Builtin || first.kind == Operand::Kind::Function) {
      Args args(count);
      collect(cmd, dot, final, args);
      return callFunction(first, args.view());
    }
    if (first.fields.empty()) {
      if (count != 0) fail(cmd.pos, kNotCallable);
      return base(first, dot);
    }
    Value temporary;
    const Value& start = baseOf(first, dot, temporary);
    if (count == 0) return chain(first, start, {});
    Args args(count);
    collect(cmd, dot, final, args);
    return chain(first, start, args.view());
  }

  // An index of a list that is dot or a variable by a literal integer within
  // it ((index . 0) on the home page), read without an argument list. False
  // for any other shape or value, having read only dot or the variable: the
  // general call then gives its value or its failure.
  bool listElement(const Command& cmd, const Value& dot, Value& found) {
    const Operand& list = cmd.args[1];
    const Operand& at = cmd.args[2];
    if (!onDotOrVariable(list) || !list.fields.empty() || at.kind != Operand::Kind::Literal || !at.fields.empty() ||
        at.literal.kind() != Value::Kind::Int) {
      return false;
    }
    const Value& v = chainStart(list, dot);
    const std::int64_t i = at.literal.integer();
    if (v.kind() != Value::Kind::List || i < 0 || static_cast<std::uint64_t>(i) >= v.listSize()) return false;
    found = v.listAt(static_cast<std::size_t>(i));
    return true;
  }

  // eq or ne of two operands, read in place: the test of most conditions.
  bool compare(const Command& cmd, const Value& dot) {
    const Operand& fn = cmd.args[0];
    Value leftTemporary, rightTemporary;
    const Value& left = operandRef(cmd.args[1], dot, leftTemporary);
    const Value& right = operandRef(cmd.args[2], dot, rightTemporary);
    bool equal = false;
    guarded(fn.pos, fn.name, [&] { equal = valuesEqual(left, right); });
    return fn.builtin == BuiltinId::Eq ? equal : !equal;
  }

  // The operand's value, as a reference where it already exists, else in `temporary`.
  const Value& operandRef(const Operand& op, const Value& dot, Value& temporary) {
    if (op.fields.empty()) return baseOf(op, dot, temporary);
    if (onDotOrVariable(op)) {
      temporary = chainValue(op, dot, nullptr);
      return temporary;
    }
    Value start;
    temporary = chain(op, baseOf(op, dot, start), {});
    return temporary;
  }

  // Writes the text that write(buffer) appends, escaped. Where the escaping is
  // HTML's, the text goes straight into the output and is escaped afterwards
  // only if it holds something to escape, which texts made by code rarely do.
  template <class Write>
  void writeEscaped(const Node& node, const Escape& escape, Pos pos, const std::string& name, Write&& write) {
    if (escape.primary != Escape::Primary::Html || escape.layer == Context::Delim::Space) {
      scratch_.clear();
      guarded(pos, name, [&] { write(scratch_); });
      emit(node, escape, Value::borrowText(scratch_));
      return;
    }
    const std::size_t start = out_.size();
    try {
      guarded(pos, name, [&] { write(out_); });
    } catch (...) {
      out_.resize(start);  // a failing writer leaves nothing of its text behind
      throw;
    }
    if (!changedByAttrEscape(std::string_view(out_).substr(start), false)) return;
    scratch_.assign(out_, start);
    out_.resize(start);
    escapeHtml(scratch_, out_);
  }

  // The values of the command's arguments after the first, then the piped value.
  void collect(const Command& cmd, const Value& dot, const Value* final, Args& args) {
    for (std::size_t i = 1; i < cmd.args.size(); ++i) args.push(operand(cmd.args[i], dot));
    if (final) args.push(*final);
  }

  // Runs f; a failure other than an execution error becomes one naming the call.
  template <class F>
  void guarded(Pos pos, const std::string& name, F&& f) {
    try {
      f();
    } catch (const ExecError&) {
      throw;
    } catch (const std::exception& e) {
      fail(pos, name + " failed: " + e.what());
    }
  }

  Value andOr(const Command& cmd, const Value& dot, const Value* final) {
    const bool isAnd = cmd.args.front().builtin == BuiltinId::And;
    const std::size_t count = cmd.args.size() - 1 + (final ? 1 : 0);
    if (count == 0) fail(cmd.pos, std::string(isAnd ? "and" : "or") + " needs at least 1 argument");
    Value v;
    for (std::size_t i = 1; i <= count; ++i) {
      v = i < cmd.args.size() ? operand(cmd.args[i], dot) : *final;
      if (v.truthy() != isAnd) return v;
    }
    return v;
  }

  Value callFunction(const Operand& fn, std::span<const Value> args) {
    try {
      if (fn.kind == Operand::Kind::Builtin) return callBuiltin(fn.builtin, args);
      return (*fn.function)(args);
    } catch (const ExecError&) {
      throw;
    } catch (const std::exception& e) {
      fail(fn.pos, fn.name + " failed: " + e.what());
    }
  }

  // The operand's value without its field chain.
  Value base(const Operand& op, const Value& dot) {
    switch (op.kind) {
      case Operand::Kind::Dot: return dot;
      case Operand::Kind::Variable: return slot(op.slot);
      case Operand::Kind::Literal: return op.literal.borrowed();  // the set outlives the render
      case Operand::Kind::Pipe: return pipeline(*op.pipe, dot, false);
      case Operand::Kind::Builtin:
      case Operand::Kind::Function: return callFunction(op, {});
    }
    return Value();
  }

  // The operand's value without its field chain, as a reference where it
  // already exists (dot, a variable, a literal), else computed into `temporary`.
  const Value& baseOf(const Operand& op, const Value& dot, Value& temporary) {
    if (op.kind == Operand::Kind::Dot) return dot;
    if (op.kind == Operand::Kind::Variable) return slot(op.slot);
    if (op.kind == Operand::Kind::Literal) return op.literal;
    temporary = base(op, dot);
    return temporary;
  }

  Value operand(const Operand& op, const Value& dot) {
    if (op.fields.empty()) return base(op, dot);
    if (onDotOrVariable(op)) return chainValue(op, dot, nullptr);
    Value temporary;
    return chain(op, baseOf(op, dot, temporary), {});
  }

  // The value of a step's chain; one name in a map of page data is read in place.
  Value stepValue(const Step& step, const Value& dot) {
    if (const Value* entry = entryIn(step, stepStart(step, dot))) return entry->borrowed();
    return chainValue(*step.chain, dot, step.cache);
  }

  // The value of dot or a variable and its field chain, reading in place where it can.
  Value chainValue(const Operand& op, const Value& dot, ChainCache* cache) {
    const Value& start = chainStart(op, dot);
    if (op.fields.empty()) return start;
    RecordMember::Direct direct = RecordMember::Direct::None;
    if (const void* at = cachedMember(cache, start, direct)) {
      return directValue(*cache->member.load(std::memory_order_relaxed), at);
    }
    if (!startsAtRecord(start)) {
      if (const void* at = cachedAfterKey(op, cache, start, direct)) {
        return directValue(*cache->member.load(std::memory_order_relaxed), at);
      }
      if (const Value* v = mapChainInPlace(op, start, cache)) return v->borrowed();
      if (Value found; mapChain(op, start, cache, found)) return found;
    }
    if (const ChainEnd end = follow(op, start, cache); end.member != nullptr) return valueAt(op, end);
    return chainAnyWay(op, start, cache);
  }

  // mapChain where every map on the chain is page data (a tmpl::Map) and the
  // start is borrowed: the value is read where the last map holds it (nil for
  // an absent key), with no value made on the way. Null for any other chain,
  // having read nothing but keys; mapChain and the general chain then read it.
  static const Value* mapChainInPlace(const Operand& op, const Value& start, const ChainCache* cache) {
    if (start.owned() || start.kind() != Value::Kind::Map) return nullptr;
    if (op.fields.size() != 1 && (cache == nullptr || !cache->throughMaps.load(std::memory_order_relaxed))) {
      return nullptr;
    }
    const Value* at = &start;
    for (const FieldRef& ref : op.fields) {
      const Map* map = at->kind() == Value::Kind::Map ? at->valueMap() : nullptr;
      if (map == nullptr) return nullptr;
      const Value* found = hinted(ref, [&](std::uint32_t& index) { return map->find(ref.name, index); });
      at = found != nullptr ? found : &kNil;
    }
    return at;
  }

  // A chain read through map keys alone: one key of a map, or a chain that ran
  // through maps alone when its step read it last.
  bool mapChain(const Operand& op, const Value& start, const ChainCache* cache, Value& found) {
    return mapKey(op, start, found) || hintedMaps(op, start, cache, found);
  }

  // The end of a chain that ran through maps alone when its step read it last.
  bool hintedMaps(const Operand& op, const Value& start, const ChainCache* cache, Value& found) {
    return cache != nullptr && cache->throughMaps.load(std::memory_order_relaxed) && mapsAlone(op, start, found);
  }

  // A chain that is neither one map key nor followed in place: read through
  // map keys alone where every receiver on it is a map (which the step's cache
  // then remembers), else the general way.
  [[gnu::noinline]] Value chainAnyWay(const Operand& op, const Value& start, ChainCache* cache) {
    if (Value found; throughMapsAlone(op, start, cache, found)) return found;
    return chain(op, start, {});
  }

  // mapsAlone, remembered in the step's cache when it finds the end: the next
  // read of a chain on page data then looks where the maps hold the value.
  bool throughMapsAlone(const Operand& op, const Value& start, ChainCache* cache, Value& found) {
    if (!mapsAlone(op, start, found)) return false;
    if (cache != nullptr && !cache->throughMaps.load(std::memory_order_relaxed)) {
      cache->throughMaps.store(true, std::memory_order_relaxed);
    }
    return true;
  }

  // The value at the end of op's chain from `start` when every receiver on it
  // is a map, a missing key giving nil as field() does. False (having read
  // nothing but keys) where another value comes first, which the general
  // chain then meets with its failure.
  bool mapsAlone(const Operand& op, const Value& start, Value& found) {
    Value held[2];
    const Value* receiver = &start;
    for (std::size_t i = 0; i < op.fields.size(); ++i) {
      if (receiver->kind() != Value::Kind::Map) return false;
      Value& next = held[i % 2];
      next = Value();
      mapFind(*receiver, op.fields[i], next);
      receiver = &next;
    }
    found = *receiver;
    return true;
  }

  // A chain from a record reads no map key first: the look-ups of a chain on
  // page data are left out for it.
  static bool startsAtRecord(const Value& start) { return start.kind() == Value::Kind::Record; }

  static bool onDotOrVariable(const Operand& op) {
    return op.kind == Operand::Kind::Dot || op.kind == Operand::Kind::Variable;
  }

  // The value a step's chain or subject starts from.
  const Value& stepStart(const Step& step, const Value& dot) {
    return step.startsAtDot ? dot : slot(step.startSlot);
  }

  // The value a field chain on dot or a variable starts from.
  const Value& chainStart(const Operand& op, const Value& dot) {
    return op.kind == Operand::Kind::Dot ? dot : slot(op.slot);
  }

  // The end of a field chain followed in place: the record that holds the
  // chain's last member, and that member.
  struct ChainEnd {
    const void* record = nullptr;
    const RecordType* type = nullptr;
    const RecordMember* member = nullptr;  // null: the chain is to be read as values
    const void* value = nullptr;           // the member itself, for a direct one
  };

  // inPlace, through the step's cache where the start is a record of the type it holds.
  ChainEnd follow(const Operand& op, const Value& start, ChainCache* cache) {
    if (cache == nullptr) return inPlace(op, start);
    const Value* from = &start;
    Value found;
    const bool afterKey = start.kind() == Value::Kind::Map && !start.owned() && op.fields.size() > 1;
    if (afterKey) {
      // The start lives for the render, and with it what its keys hold.
      from = entryOf(start, op.fields[0]);
      if (from == nullptr) {
        if (!mapFind(start, op.fields[0], found)) return {};
        from = &found;
      }
    }
    if (from->kind() != Value::Kind::Record || (!afterKey && from->owned())) return afterKey ? ChainEnd{} : inPlace(op, start);
    const RecordType* type = &from->recordType();
    const auto origin = reinterpret_cast<std::uintptr_t>(from->object());
    if (cache->type.load(std::memory_order_acquire) == type && cache->afterKey.load(std::memory_order_relaxed) == afterKey) {
      const RecordMember* m = cache->member.load(std::memory_order_relaxed);
      const std::uintptr_t record = origin + cache->recordOffset.load(std::memory_order_relaxed);
      const void* value = m->direct == RecordMember::Direct::None
                              ? nullptr
                              : reinterpret_cast<const void*>(record + cache->memberOffset.load(std::memory_order_relaxed));
      return {reinterpret_cast<const void*>(record), cache->recordType.load(std::memory_order_relaxed), m, value};
    }
    const ChainEnd end = inPlace(op, start);
    bool unclaimed = false;
    if (end.member == nullptr || !cache->claimed.compare_exchange_strong(unclaimed, true)) return end;
    // Data members lie at a fixed distance from the start of their record.
    const auto record = reinterpret_cast<std::uintptr_t>(end.record);
    cache->recordOffset.store(record - origin, std::memory_order_relaxed);
    cache->recordType.store(end.type, std::memory_order_relaxed);
    cache->member.store(end.member, std::memory_order_relaxed);
    cache->afterKey.store(afterKey, std::memory_order_relaxed);
    if (end.value != nullptr) {
      cache->memberOffset.store(reinterpret_cast<std::uintptr_t>(end.value) - record, std::memory_order_relaxed);
      cache->directOffset.store(reinterpret_cast<std::uintptr_t>(end.value) - origin, std::memory_order_relaxed);
      cache->direct.store(end.member->direct, std::memory_order_relaxed);
    }
    cache->type.store(type, std::memory_order_release);
    if (end.value != nullptr) (afterKey ? cache->directAfterKeyFor : cache->directFor).store(type, std::memory_order_release);
    if (end.member->write != nullptr && !afterKey) cache->writerFor.store(type, std::memory_order_release);
    return end;
  }

  // Follows op's chain from `start` through records held by value in the
  // records before them (after a look-up in a map at the start), where the
  // data is borrowed for the render: no value is made and no count touched.
  // The member is null when the chain meets anything else before its last
  // name; the caller then reads the whole chain as values, which meets the
  // same members and the same failures.
  ChainEnd inPlace(const Operand& op, const Value& start) {
    const std::size_t last = op.fields.size() - 1;
    const Value* receiver = &start;
    std::size_t i = 0;
    Value found;
    if (start.kind() == Value::Kind::Map && last > 0 && !start.owned()) {
      if (!mapFind(start, op.fields[0], found)) return {};
      receiver = &found;
      i = 1;
    }
    if (receiver->kind() != Value::Kind::Record || receiver->owned()) return {};
    const void* record = receiver->object();
    const RecordType* type = &receiver->recordType();
    for (; i < last; ++i) {
      const RecordMember& m = lookup(op, op.fields[i], *type);
      if (m.direct != RecordMember::Direct::Record) return {};
      record = m.locate(m, record);
      type = m.directType;
    }
    const RecordMember& m = lookup(op, op.fields[last], *type);
    return {record, type, &m, m.direct == RecordMember::Direct::None ? nullptr : m.locate(m, record)};
  }

  bool truthyAt(const Operand& op, const ChainEnd& end) {
    if (end.member->direct != RecordMember::Direct::None) return directTruth(end.member->direct, end.value);
    return memberAt(op, end).truthy();
  }

  // The value at the end of a chain followed in place, borrowed like its record.
  Value valueAt(const Operand& op, const ChainEnd& end) {
    if (end.member->direct != RecordMember::Direct::None) return directValue(*end.member, end.value);
    return memberAt(op, end);
  }

  // The value of direct member m lying at `at`, borrowed like its record.
  static Value directValue(const RecordMember& m, const void* at) {
    switch (m.direct) {
      case RecordMember::Direct::Bool: return Value(*static_cast<const bool*>(at));
      case RecordMember::Direct::Int: return Value(*static_cast<const std::int64_t*>(at));
      case RecordMember::Direct::Text: return Value::borrowText(*static_cast<const std::string*>(at));
      case RecordMember::Direct::Record: return Value::borrowRecord(at, m.directType);
      case RecordMember::Direct::None: break;
    }
    return Value();
  }

  static bool directTruth(RecordMember::Direct direct, const void* at) {
    if (direct == RecordMember::Direct::Bool) return *static_cast<const bool*>(at);
    if (direct == RecordMember::Direct::Int) return *static_cast<const std::int64_t*>(at) != 0;
    if (direct == RecordMember::Direct::Text) return !static_cast<const std::string*>(at)->empty();
    return true;  // a record
  }

  // The direct member at the end of a step's chain from `start`, straight from
  // the step's cache, with what it is in `direct`: when `start` is a borrowed
  // record of the type the cache was filled for and the member is direct.
  // Else null, and the chain is followed the long way.
  static const void* cachedMember(const ChainCache* cache, const Value& start, RecordMember::Direct& direct) {
    if (cache == nullptr || start.kind() != Value::Kind::Record || start.owned()) return nullptr;
    if (cache->directFor.load(std::memory_order_acquire) != &start.recordType()) return nullptr;
    direct = cache->direct.load(std::memory_order_relaxed);
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(start.object()) +
                                         cache->directOffset.load(std::memory_order_relaxed));
  }

  // The direct member at the end of a step's chain that starts with a key of
  // a borrowed map of page data (".song.Title"), straight from the cache: when
  // the key's entry is a borrowed record of the type the cache was filled for
  // after that key. Else null, and the chain is read the long way.
  [[gnu::noinline]] static const void* cachedAfterKey(const Operand& op, const ChainCache* cache, const Value& start,
                                                      RecordMember::Direct& direct) {
    if (cache == nullptr || start.kind() != Value::Kind::Map || start.owned()) return nullptr;
    const RecordType* type = cache->directAfterKeyFor.load(std::memory_order_acquire);
    const Value* entry = type != nullptr ? entryOf(start, op.fields.front()) : nullptr;
    if (entry == nullptr || entry->kind() != Value::Kind::Record || &entry->recordType() != type) return nullptr;
    direct = cache->direct.load(std::memory_order_relaxed);
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(entry->object()) +
                                         cache->directOffset.load(std::memory_order_relaxed));
  }

  // The value of a key in a tmpl::Map, where the map holds it: null where the
  // key is absent or `map` is a map of another kind. What it views lives as
  // long as the map does.
  static const Value* entryOf(const Value& map, const FieldRef& key) {
    const Map* values = map.valueMap();
    if (values == nullptr) return nullptr;
    return hinted(key, [&](std::uint32_t& index) { return values->find(key.name, index); });
  }

  // The record holding the text method at the end of a step's chain from
  // `start`, straight from the cache, when the cache was filled for a text
  // method reached from a record of `start`'s type; else null.
  static const void* cachedWriterRecord(const ChainCache* cache, const Value& start) {
    if (cache == nullptr || start.kind() != Value::Kind::Record || start.owned()) return nullptr;
    if (cache->writerFor.load(std::memory_order_acquire) != &start.recordType()) return nullptr;
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(start.object()) +
                                         cache->recordOffset.load(std::memory_order_relaxed));
  }

  // member() for the end of a chain followed in place, which has no arguments.
  Value memberAt(const Operand& op, const ChainEnd& end) {
    const RecordMember& m = *end.member;
    if (m.isMethod && m.arity != 0) [[unlikely]] refuseCall(op, Value::borrowRecord(end.record, end.type), m, {});
    try {
      return m.read(m, end.record, {});
    } catch (const std::exception& e) {
      fail(op.pos, m.name + " failed: " + e.what());
    }
  }

  // Follows op's field chain from `start`; the last name gets `args`.
  Value chain(const Operand& op, const Value& start, std::span<const Value> args) {
    const std::size_t last = op.fields.size() - 1;
    Value v = field(op, start, op.fields[0], last == 0 ? args : std::span<const Value>{});
    for (std::size_t i = 1; i <= last; ++i) {
      v = field(op, v, op.fields[i], i == last ? args : std::span<const Value>{});
    }
    return v;
  }

  Value field(const Operand& op, const Value& receiver, const FieldRef& ref, std::span<const Value> args) {
    if (receiver.kind() == Value::Kind::Record) [[likely]] {
      return member(op, receiver, lookup(op, ref, receiver.recordType()), args);
    }
    return fieldOfOther(op, receiver, ref, args);
  }

  [[gnu::noinline]] Value fieldOfOther(const Operand& op, const Value& receiver, const FieldRef& ref,
                                       std::span<const Value> args) {
    const std::string& name = ref.name;
    switch (receiver.kind()) {
      case Value::Kind::Map: {
        if (!args.empty()) fail(op.pos, name + " is a map key and takes no arguments");
        Value found;
        mapFind(receiver, ref, found);
        return found;
      }
      case Value::Kind::Record: return member(op, receiver, lookup(op, ref, receiver.recordType()), args);
      case Value::Kind::Nil: fail(op.pos, "nil has no field " + name);
      default:
        fail(op.pos, std::string(kindName(receiver)) + " has no field " + name);
    }
  }

  // The member `ref` names on `type`, from the place's cache when the type is the one met last.
  const RecordMember& lookup(const Operand& op, const FieldRef& ref, const RecordType& type) {
    const RecordMember* m = ref.cached.load(std::memory_order_acquire);
    if (m != nullptr && type.owns(m)) [[likely]] return *m;
    return lookupByName(op, ref, type);
  }

  [[gnu::noinline]] const RecordMember& lookupByName(const Operand& op, const FieldRef& ref, const RecordType& type) {
    const RecordMember* m = type.find(ref.name);
    if (m == nullptr) fail(op.pos, type.name + " has no field " + ref.name);
    ref.cached.store(m, std::memory_order_release);
    return *m;
  }

  Value member(const Operand& op, const Value& record, const RecordMember& m, std::span<const Value> args) {
    const bool fits = m.isMethod ? args.size() == m.arity : args.empty();
    if (!fits) [[unlikely]] refuseCall(op, record, m, args);
    try {
      return record.readMember(m, args);
    } catch (const std::exception& e) {
      fail(op.pos, m.name + " failed: " + e.what());
    }
  }

  [[noreturn, gnu::cold, gnu::noinline]] void refuseCall(const Operand& op, const Value& record, const RecordMember& m,
                                                         std::span<const Value> args) {
    if (!m.isMethod) {
      fail(op.pos, m.name + " is a field of " + record.recordType().name + " and takes no arguments");
    }
    fail(op.pos, m.name + " takes " + argumentCount(m.arity) + ", not " + std::to_string(args.size()));
  }

  std::string& out_;
  std::string& scratch_;
  std::string& emitScratch_;
  std::vector<Value>& slots_;
  std::size_t base_ = 0;
  Value* frame_ = nullptr;  // the running template's slots: slots_ from base_ on
  int depth_ = 0;
  Flow flow_ = Flow::Normal;  // a {{break}} or {{continue}} on its way out of otherStep
  const Variant* variant_ = nullptr;
};

}  // namespace

void runVariant(const Variant& variant, const Value& data, std::string& out) {
  // The thread's workspace, kept between renders; a render started from inside
  // another (by a function) gets its own.
  thread_local Workspace threadWork;
  thread_local bool threadWorkInUse = false;
  Workspace ownWork;
  const bool nested = threadWorkInUse;
  Workspace& work = nested ? ownWork : threadWork;
  if (work.slots.capacity() < kInitialSlots) work.slots.reserve(kInitialSlots);
  threadWorkInUse = true;
  struct Release {
    Workspace& work;
    bool nested;
    ~Release() {
      work.slots.clear();  // drops what the render held
      if (!nested) threadWorkInUse = false;
    }
  } release{work, nested};
  // The caller keeps `data` alive for the render, so everything read from it can
  // be borrowed.
  Executor(out, work).call(variant, data.borrowed(), Pos{variant.def->pos.source, variant.def->pos.offset});
}

}  // namespace tmpl
