#include "tmpl/internal/exec.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <boost/container/small_vector.hpp>

#include "tmpl/escape.hpp"
#include "tmpl/internal/emit.hpp"
#include "tmpl/internal/print.hpp"

namespace tmpl {
namespace {

// Deeper {{template}} nesting is a runaway recursion; stopping it keeps the
// thread's stack intact.
constexpr int kMaxCallDepth = 200;
// Room reserved up front, enough for the usual page without regrowth.
constexpr std::size_t kInitialSlots = 64;

// How a run of steps ended: at its end, at a {{break}} or {{continue}} that
// the enclosing range takes, or at a failure that ends the render.
enum class Flow : std::uint8_t { Normal, Break, Continue, Failed };

// Where a data member read in place lies: `member` (a direct one, see
// RecordMember) at `at`; no member when the read gave a value instead.
struct Place {
  const RecordMember* member = nullptr;
  const void* at = nullptr;
};

// The evaluated arguments of one call, in the caller's frame: calls have a
// few arguments, which then need no room but the frame's. A call with more
// puts them on the heap.
using Arguments = boost::container::small_vector<Value, 4>;

// What a render works in besides its output. Kept per thread between renders,
// so that a render in the steady state allocates none of it.
struct Workspace {
  std::vector<Value> slots;       // the variables of the templates running, innermost last
  // Texts of text methods and writers, viewed by values for the render; each
  // on its own, so that a text stays where it is while more are added.
  std::vector<std::unique_ptr<std::string>> texts;
  std::size_t textsUsed = 0;
  std::vector<Value> kept;        // values made by the render (function results), viewed by others
  std::string scratch;            // emitEscaped's
};

// Runs programs. Every evaluation returns false once it has failed, with the
// message in `error_`; the failure ends the render.
class Executor {
 public:
  Executor(std::string& out, Workspace& work) : out_(out), work_(work) {}

  bool call(const Variant& v, const Value& dot, Pos at) {
    if (depth_ >= kMaxCallDepth) {
      return fail(at, "templates call each other more than " + std::to_string(kMaxCallDepth) + " deep");
    }
    const Variant* outer = variant_;
    const std::size_t outerBase = base_;
    base_ = work_.slots.size();
    work_.slots.resize(base_ + v.def->slotCount);
    work_.slots[base_] = dot;
    variant_ = &v;
    ++depth_;
    const Flow flow = run(0, static_cast<std::uint32_t>(v.program.size()), dot);
    --depth_;
    work_.slots.resize(base_);
    base_ = outerBase;
    variant_ = outer;
    return flow != Flow::Failed;
  }

  std::string takeError() { return std::move(error_); }

 private:
  // The one loop over the steps of the running template, from `at` up to
  // `end`. Every step writes its text first. The kinds every row of a page
  // meets are tested one by one before the others: a jump table on the kind
  // would be mispredicted far more often.
  Flow run(std::uint32_t at, const std::uint32_t end, const Value& dot) {
    const Step* const program = variant_->program.data();
    while (at < end) {
      const Step& step = program[at];
      if (!step.text.empty()) out_.append(step.text);
      if (step.kind == Step::Kind::Print) {
        if (!print(step, dot)) return Flow::Failed;
      } else if (step.kind == Step::Kind::Test) {
        Place where;
        Value v;
        if (!reach(step, dot, where, v)) return Flow::Failed;
        if (!(where.member ? truthyAt(where) : v.truthy())) {
          at = step.next;
          continue;
        }
      } else if (step.kind != Step::Kind::Text) {
        switch (step.kind) {
          case Step::Kind::Set: {
            Value ignored;
            if (!pipeline(*step.pipe, dot, true, ignored)) return Flow::Failed;
            break;
          }
          case Step::Kind::Jump: at = step.next; continue;
          case Step::Kind::With:
          case Step::Kind::Range: {
            const Flow flow = step.kind == Step::Kind::With ? with(at, step, dot) : range(at, step, dot);
            if (flow != Flow::Normal) return flow;
            at = step.end;
            continue;
          }
          case Step::Kind::Call: {
            Value arg;
            if (step.pipe != nullptr && !pipeline(*step.pipe, dot, false, arg)) return Flow::Failed;
            if (!call(*step.callee, arg, step.pos)) return Flow::Failed;
            break;
          }
          case Step::Kind::Break: return Flow::Break;
          case Step::Kind::Continue: return Flow::Continue;
          case Step::Kind::Text:
          case Step::Kind::Print:
          case Step::Kind::Test: break;  // taken above
        }
      }
      ++at;
    }
    return Flow::Normal;
  }

  // What a Print, Test or With step's pipeline gives, which also sets its
  // variables: where a data member lies, or else the value. A field chain on
  // dot or a variable alone (the most common pipeline) is followed without the
  // turns through the pipeline and its command.
  [[gnu::always_inline]] bool reach(const Step& step, const Value& dot, Place& where, Value& out) {
    if (const Operand* op = step.chain) {
      return chain(*op, op->kind == Operand::Kind::Dot ? dot : slot(op->slot), {}, where, out);
    }
    return pipeline(*step.pipe, dot, true, out);
  }

  bool print(const Step& step, const Value& dot) {
    Place where;
    Value v;
    if (!reach(step, dot, where, v)) return false;
    // A text, the most common value printed, goes straight to its escaping.
    std::string_view text;
    if (where.member && where.member->direct == RecordMember::Direct::Text) {
      text = *static_cast<const std::string*>(where.at);
    } else {
      if (where.member) v = directValue(where);
      if (v.kind() != Value::Kind::Text) return printOther(step, v);
      text = v.text();
    }
    emitEscapedText(*step.escape, text, out_, work_.scratch);
    return true;
  }

  [[gnu::noinline]] bool printOther(const Step& step, const Value& v) {
    try {
      emitEscaped(*step.escape, v, out_, work_.scratch);
    } catch (const std::exception& e) {
      return fail(step.pos, e.what());  // a record's getter failing while the record is printed
    }
    return true;
  }

  Flow with(std::uint32_t at, const Step& step, const Value& dot) {
    Place where;
    Value v;
    if (!reach(step, dot, where, v)) return Flow::Failed;
    if (where.member) v = directValue(where);
    if (v.truthy()) return run(at + 1, step.next, v);
    // Most withs have no else branch, and a run of nothing is a call all the same.
    return step.next == step.end ? Flow::Normal : run(step.next, step.end, dot);
  }

  Flow range(std::uint32_t at, const Step& step, const Value& dot) {
    Value v;
    if (!pipeline(*step.pipe, dot, false, v)) return Flow::Failed;
    const std::vector<std::uint32_t>& vars = step.pipe->slots;
    // One round: the variables set, the body run; false when the loop stops.
    Flow flow = Flow::Normal;
    auto round = [&](auto&& key, const Value& element) {
      if (vars.size() == 1) slot(vars[0]) = element;
      if (vars.size() == 2) {
        slot(vars[0]) = key();
        slot(vars[1]) = element;
      }
      flow = run(at + 1, step.next, element);
      return flow == Flow::Normal || flow == Flow::Continue;
    };
    bool any = false;
    if (v.kind() == Value::Kind::List) {
      const std::size_t n = v.listSize();
      any = n != 0;
      for (std::size_t i = 0; i < n; ++i) {
        if (!round([i] { return Value(static_cast<std::int64_t>(i)); }, v.listAt(i))) break;
      }
    } else if (v.kind() == Value::Kind::Map) {
      v.mapForEach([&](std::string_view key, const Value& element) {
        any = true;
        return round([&] { return v.mapKey(key); }, element);
      });
    } else if (!v.isNil()) {
      fail(step.pos, "{{range}} needs a list or a map, not " + std::string(kindName(v)));
      return Flow::Failed;
    }
    if (flow == Flow::Failed) return flow;
    if (!any) return run(step.next, step.end, dot);
    return Flow::Normal;
  }

  // The pipeline's value in `out`; with `bind`, also set to its variables.
  bool pipeline(const Pipeline& p, const Value& dot, bool bind, Value& out) {
    if (p.fieldChain != nullptr && p.slots.empty()) return operand(*p.fieldChain, dot, out);
    // One command that sets no variable, the most common other pipeline, is all there is to run.
    if (p.commands.size() == 1 && p.slots.empty()) return command(p.commands.front(), dot, nullptr, out);
    return commands(p, dot, bind, out);
  }

  [[gnu::noinline]] bool commands(const Pipeline& p, const Value& dot, bool bind, Value& out) {
    if (!command(p.commands.front(), dot, nullptr, out)) return false;
    for (std::size_t i = 1; i < p.commands.size(); ++i) {
      const Value piped = std::move(out);
      if (!command(p.commands[i], dot, &piped, out)) return false;
    }
    if (bind) {
      for (std::uint32_t s : p.slots) slot(s) = out;
    }
    return true;
  }

  // A command's value in `out`; `piped` is the value of the command before it
  // in the pipeline, its last argument.
  [[gnu::noinline]] bool command(const Command& cmd, const Value& dot, const Value* piped, Value& out) {
    const Operand& first = cmd.args.front();
    if (first.kind == Operand::Kind::Builtin || first.kind == Operand::Kind::Function) {
      if (first.kind == Operand::Kind::Builtin && (first.builtin == BuiltinId::And || first.builtin == BuiltinId::Or)) {
        return andOr(cmd, dot, piped, out);
      }
      return withArguments(cmd, dot, piped, [&](std::span<const Value> args) { return callFunction(first, args, out); });
    }
    if (first.fields.empty()) {
      if (cmd.args.size() > 1 || piped != nullptr) return fail(cmd.pos, kNotCallable);
      return base(first, dot, out);
    }
    // A chain whose last name is given the arguments (a method's).
    Value temporary;
    const Value* start = nullptr;
    if (!baseRef(first, dot, temporary, start)) return false;
    return withArguments(cmd, dot, piped,
                         [&](std::span<const Value> args) { return chainValue(first, *start, args, out); });
  }

  // Runs `use` with the command's operands after the first, then `piped`, as
  // its arguments.
  template <class Use>
  [[gnu::always_inline]] bool withArguments(const Command& cmd, const Value& dot, const Value* piped, Use&& use) {
    const std::size_t count = cmd.args.size() - 1 + (piped != nullptr ? 1 : 0);
    if (count == 0) return use(std::span<const Value>());
    Arguments args(count);
    auto arg = args.begin();
    for (auto op = cmd.args.begin() + 1; op != cmd.args.end(); ++op, ++arg) {
      if (!operand(*op, dot, *arg)) return false;
    }
    if (piped != nullptr) *arg = *piped;
    return use(std::span<const Value>(args.data(), args.size()));
  }

  // and, or: the operands from the left up to the first that decides.
  bool andOr(const Command& cmd, const Value& dot, const Value* piped, Value& out) {
    const bool isAnd = cmd.args.front().builtin == BuiltinId::And;
    const std::size_t count = cmd.args.size() - 1 + (piped != nullptr ? 1 : 0);
    if (count == 0) return fail(cmd.pos, std::string(isAnd ? "and" : "or") + " needs at least 1 argument");
    for (std::size_t i = 1; i <= count; ++i) {
      if (i < cmd.args.size()) {
        if (!operand(cmd.args[i], dot, out)) return false;
      } else {
        out = *piped;
      }
      if (out.truthy() != isAnd) return true;
    }
    return true;
  }

  // Functions and built-ins that give a text write it into a text of the
  // render, which the result views; the others return their value.
  bool callFunction(const Operand& fn, std::span<const Value> args, Value& out) {
    try {
      if (fn.kind == Operand::Kind::Builtin) {
        if (!writesText(fn.builtin)) return took(fn.pos, fn.name, callBuiltin(fn.builtin, args), out);
        std::string& text = newText();
        return wrote(fn.pos, fn.name, writeBuiltin(fn.builtin, args, text), text, out);
      }
      if (const Func::Write* write = fn.function->writer()) {
        std::string& text = newText();
        return wrote(fn.pos, fn.name, (*write)(args, text), text, out);
      }
      return took(fn.pos, fn.name, (*fn.function)(args), out);
    } catch (const std::exception& e) {
      return failed(fn.pos, fn.name, e.what());  // a function's mistake, kept to this render
    }
  }

  // The text a call has written as the value in `out`, or its failure, named after `name`.
  bool wrote(Pos pos, const std::string& name, const Func::Outcome& written, const std::string& text, Value& out) {
    if (!written) return failed(pos, name, written.error());
    out = Value::borrowText(text);
    return true;
  }

  // The value of a call's result in `out`, or its failure, named after `name`.
  // A value the call made is kept by the render until it ends, and `out` is
  // borrowed: so every value a render handles is borrowed (the caller keeps
  // the data alive), and copying one never touches a reference count.
  bool took(Pos pos, const std::string& name, base::Result<Value, std::string>&& result, Value& out) {
    if (!result) [[unlikely]] return failed(pos, name, result.error());
    Value& made = result.value();
    if (made.owned()) {
      work_.kept.push_back(std::move(made));
      out = work_.kept.back().borrowed();
    } else {
      out = made;
    }
    return true;
  }

  bool failed(Pos pos, const std::string& name, std::string_view why) {
    return fail(pos, name + " failed: " + std::string(why));
  }

  // The operand's value with its field chain.
  bool operand(const Operand& op, const Value& dot, Value& out) {
    if (op.fields.empty()) return base(op, dot, out);
    Value temporary;
    const Value* start = nullptr;
    if (!baseRef(op, dot, temporary, start)) return false;
    return chainValue(op, *start, {}, out);
  }

  // The operand's value without its field chain.
  bool base(const Operand& op, const Value& dot, Value& out) {
    switch (op.kind) {
      case Operand::Kind::Dot: out = dot; return true;
      case Operand::Kind::Variable: out = slot(op.slot); return true;
      case Operand::Kind::Literal: out = op.literal.borrowed(); return true;  // the set outlives the render
      case Operand::Kind::Pipe: return pipeline(*op.pipe, dot, false, out);
      case Operand::Kind::Builtin:
      case Operand::Kind::Function: return callFunction(op, {}, out);
    }
    return true;
  }

  // base() where the value may be read where it lies (dot, a variable, a
  // literal): `start` points there, else at `temporary`, which holds it.
  bool baseRef(const Operand& op, const Value& dot, Value& temporary, const Value*& start) {
    if (op.kind == Operand::Kind::Dot) start = &dot;
    else if (op.kind == Operand::Kind::Variable) start = &slot(op.slot);
    else if (op.kind == Operand::Kind::Literal) start = &op.literal;
    else start = &temporary;
    return start != &temporary || base(op, dot, temporary);
  }

  // Follows op's field chain from `start`; the last name gets `args`. Where
  // the last name is a data member of a borrowed record read without
  // arguments, `where` says where it lies, else `out` holds the value. Chains
  // of one or two names, most of them, are followed in the caller's code.
  [[gnu::always_inline]] bool chain(const Operand& op, const Value& start, std::span<const Value> args, Place& where,
                                    Value& out) {
    const FieldRef* const first = op.fields.data();
    const FieldRef* const last = &op.fields.back();
    if (first == last) return field(op, start, *first, args, where, out);
    if (first + 1 == last) {
      Value between;
      return fieldValue(op, start, *first, between) && field(op, between, *last, args, where, out);
    }
    return longChain(op, start, args, where, out);
  }

  [[gnu::noinline]] bool longChain(const Operand& op, const Value& start, std::span<const Value> args, Place& where,
                                   Value& out) {
    const std::size_t last = op.fields.size() - 1;
    Value held[2];
    const Value* receiver = &start;
    for (std::size_t i = 0; i < last; ++i) {
      Value& next = held[i % 2];
      if (!fieldValue(op, *receiver, op.fields[i], next)) return false;
      receiver = &next;
    }
    return field(op, *receiver, op.fields[last], args, where, out);
  }

  // The value of op's field chain from `start`, the last name given `args`.
  bool chainValue(const Operand& op, const Value& start, std::span<const Value> args, Value& out) {
    Place where;
    if (!chain(op, start, args, where, out)) return false;
    if (where.member) out = directValue(where);
    return true;
  }

  // The field `ref` of `receiver`: a record's member, a map's key. A data
  // member of the kinds most read (RecordMember::direct) of a borrowed record,
  // read without arguments, is only found: `where` says where it lies. Any
  // other member, or key, is read into `out`.
  [[gnu::always_inline]] bool field(const Operand& op, const Value& receiver, const FieldRef& ref,
                                    std::span<const Value> args, Place& where, Value& out) {
    if (receiver.kind() != Value::Kind::Record) [[unlikely]] return fieldOfOther(op, receiver, ref, args, out);
    const RecordType& type = receiver.recordType();
    const RecordMember* m = ref.cached.load(std::memory_order_acquire);
    if (m == nullptr || !type.owns(m)) [[unlikely]] {
      m = lookup(op, ref, type);
      if (m == nullptr) return false;
    }
    if (m->direct != RecordMember::Direct::None && args.empty() && !receiver.owned()) [[likely]] {
      where = {m, static_cast<const unsigned char*>(receiver.object()) + m->offset};
      return true;
    }
    return memberOther(op, receiver, *m, args, out);
  }

  // field() of a name inside a chain, as a value.
  [[gnu::always_inline]] bool fieldValue(const Operand& op, const Value& receiver, const FieldRef& ref, Value& out) {
    Place where;
    if (!field(op, receiver, ref, {}, where, out)) return false;
    if (where.member) out = directValue(where);
    return true;
  }

  [[gnu::noinline]] bool fieldOfOther(const Operand& op, const Value& receiver, const FieldRef& ref,
                                      std::span<const Value> args, Value& out) {
    if (receiver.kind() != Value::Kind::Map || !args.empty()) [[unlikely]] return refuseField(op, receiver, ref);
    keyOf(receiver, ref, out);
    return true;
  }

  // The failure of a field asked of a value that has none, or of a map key given arguments.
  [[gnu::cold, gnu::noinline]] bool refuseField(const Operand& op, const Value& receiver, const FieldRef& ref) {
    switch (receiver.kind()) {
      case Value::Kind::Map: return fail(op.pos, ref.name + " is a map key and takes no arguments");
      case Value::Kind::Nil: return fail(op.pos, "nil has no field " + ref.name);
      default: return fail(op.pos, std::string(kindName(receiver)) + " has no field " + ref.name);
    }
  }

  // The value of the key `ref` names in `map`, nil when absent. The key is
  // looked for first where the reference found it last, which the reference's
  // cache then holds.
  static void keyOf(const Value& map, const FieldRef& ref, Value& out) {
    std::size_t position = ref.cached.position();
    if (!map.mapFind(ref.key, position, out)) {
      out = Value();
      return;
    }
    ref.cached.keepPosition(position);
  }

  // The member `ref` names on `type`, which the reference's cache then holds.
  [[gnu::noinline]] const RecordMember* lookup(const Operand& op, const FieldRef& ref, const RecordType& type) {
    const RecordMember* m = type.find(ref.name);
    if (m == nullptr) {
      fail(op.pos, type.name + " has no field " + ref.name);
      return nullptr;
    }
    ref.cached.store(m, std::memory_order_release);
    return m;
  }

  [[gnu::noinline]] bool memberOther(const Operand& op, const Value& record, const RecordMember& m,
                                     std::span<const Value> args, Value& out) {
    const bool fits = m.isMethod ? args.size() == m.arity : args.empty();
    if (!fits) [[unlikely]] return refuseCall(op, record, m, args);
    try {
      if (m.write != nullptr) {
        std::string& text = newText();
        record.writeMember(m, text);
        out = Value::borrowText(text);
        return true;
      }
      return took(op.pos, m.name, record.readMember(m, args), out);
    } catch (const std::exception& e) {
      return failed(op.pos, m.name, e.what());  // a record's mistake, kept to this render
    }
  }

  // The value of the direct member lying at `where` in a borrowed record, borrowed too.
  static Value directValue(const Place& where) {
    const void* at = where.at;
    switch (where.member->direct) {
      case RecordMember::Direct::Bool: return Value(*static_cast<const bool*>(at));
      case RecordMember::Direct::Int: return Value(*static_cast<const std::int64_t*>(at));
      case RecordMember::Direct::Text: return Value::borrowText(*static_cast<const std::string*>(at));
      case RecordMember::Direct::Record: return Value::borrowRecord(at, where.member->directType);
      case RecordMember::Direct::None: break;
    }
    return Value();
  }

  // Value::truthy of directValue(where), read in place.
  static bool truthyAt(const Place& where) {
    const void* at = where.at;
    switch (where.member->direct) {
      case RecordMember::Direct::Bool: return *static_cast<const bool*>(at);
      case RecordMember::Direct::Int: return *static_cast<const std::int64_t*>(at) != 0;
      case RecordMember::Direct::Text: return !static_cast<const std::string*>(at)->empty();
      case RecordMember::Direct::Record: return true;
      case RecordMember::Direct::None: break;
    }
    return false;
  }

  [[gnu::cold]] bool refuseCall(const Operand& op, const Value& record, const RecordMember& m,
                                std::span<const Value> args) {
    if (!m.isMethod) return fail(op.pos, m.name + " is a field of " + record.recordType().name + " and takes no arguments");
    return fail(op.pos, m.name + " takes " + argumentCount(m.arity) + ", not " + std::to_string(args.size()));
  }

  // An empty text that lives until the render ends, for values to view.
  std::string& newText() {
    if (work_.textsUsed == work_.texts.size()) work_.texts.push_back(std::make_unique<std::string>());
    std::string& text = *work_.texts[work_.textsUsed++];
    text.clear();
    return text;
  }

  Value& slot(std::uint32_t index) { return work_.slots[base_ + index]; }

  // Keeps the message of a failure, named after the running template; always false.
  [[gnu::cold, gnu::noinline]] bool fail(Pos pos, std::string_view what) {
    std::string message = "in template \"";
    message += variant_ ? variant_->def->name : "?";
    message += "\": ";
    message += what;
    error_ = positioned(pos, message);
    return false;
  }

  std::string& out_;
  Workspace& work_;
  std::size_t base_ = 0;  // where the running template's variables start in work_.slots
  int depth_ = 0;
  const Variant* variant_ = nullptr;
  std::string error_;
};

}  // namespace

base::Status<ExecError> runVariant(const Variant& variant, const Value& data, std::string& out) {
  // The thread's workspace, kept between renders; a render started from inside
  // another (by a function) gets its own.
  thread_local Workspace threadWork;
  thread_local bool threadWorkInUse = false;
  std::optional<Workspace> ownWork;
  const bool nested = threadWorkInUse;
  Workspace& work = nested ? ownWork.emplace() : threadWork;
  if (work.slots.capacity() < kInitialSlots) work.slots.reserve(kInitialSlots);
  threadWorkInUse = true;
  struct Release {
    Workspace& work;
    bool nested;
    ~Release() {
      work.slots.clear();  // drops what the render held
      work.kept.clear();
      work.textsUsed = 0;
      if (!nested) threadWorkInUse = false;
    }
  } release{work, nested};
  // The caller keeps `data` alive for the render, so everything read from it can
  // be borrowed.
  Executor executor(out, work);
  if (!executor.call(variant, data.borrowed(), Pos{variant.def->pos.source, variant.def->pos.offset})) {
    return base::fail(ExecError{executor.takeError()});
  }
  return {};
}

}  // namespace tmpl
