#pragma once
// The parsed form of a template. Built by the parser, annotated by the escaper
// (ids that index per-context tables), then read-only while executing but for
// the member caches of field names.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tmpl/internal/builtins.hpp"
#include "tmpl/funcs.hpp"
#include "tmpl/internal/source.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

struct Pipeline;

// The one cache of a field reference: what its last look-up found, for the
// kind of receiver it met there. On a record it is the member found on the
// record's type, so that a render compares member names only when the type
// changes; `load` and `store` read and set it as an atomic pointer does. On a
// map it is the position where the key was found, where the next look-up,
// mostly in a map built alike, looks first.
//
// Both live in one word. A position is kept only when it is small, far below
// the address of any member (the lowest pages are never mapped), and a
// member's address is far above the size of any map: so each reader takes
// what the other left as a miss (and overwrites it). The set is shared by
// many threads, so the word is an atomic that any thread may overwrite; a
// member is never freed (record types live for the process), and the
// receiver's type is asked whether it owns the member, so a stale entry is
// only a miss too.
class FieldCache {
 public:
  const RecordMember* load(std::memory_order order) const noexcept {
    return reinterpret_cast<const RecordMember*>(word_.load(order));
  }
  void store(const RecordMember* member, std::memory_order order) noexcept {
    word_.store(reinterpret_cast<std::uintptr_t>(member), order);
  }

  // A position is only a guess, checked where it is used: relaxed is enough.
  std::size_t position() const noexcept { return word_.load(std::memory_order_relaxed); }
  void keepPosition(std::size_t position) noexcept {
    if (position < kMaxPosition && word_.load(std::memory_order_relaxed) != position) {
      word_.store(position, std::memory_order_relaxed);
    }
  }

 private:
  // Below every address; above the size of the maps that are scanned.
  static constexpr std::size_t kMaxPosition = 1024;
  std::atomic<std::uintptr_t> word_{0};
};

// One name of a field chain: the name, the name as a key of maps (its
// signature computed here, once), and the reference's cache.
struct FieldRef {
  std::string name;
  MapKey key;  // views `name`
  mutable FieldCache cached;

  explicit FieldRef(std::string n) : name(std::move(n)), key(name) {}
  FieldRef(FieldRef&& other) noexcept : name(std::move(other.name)), key(name, other.key.signature) {
    cached.store(other.cached.load(std::memory_order_relaxed), std::memory_order_relaxed);
  }
};

// One operand of a command, with the field chain that follows it (".A.B").
struct Operand {
  enum class Kind : std::uint8_t { Dot, Variable, Literal, Builtin, Function, Pipe };
  Kind kind = Kind::Dot;
  Pos pos;
  std::uint32_t slot = 0;             // Variable: frame slot
  std::string name;                   // Variable or function name, for messages
  Value literal;                      // Literal
  BuiltinId builtin{};                // Builtin
  const Func* function = nullptr;     // Function (registered; lives in the set)
  std::unique_ptr<Pipeline> pipe;     // Pipe
  std::vector<FieldRef> fields;       // chain applied to the operand's value
};

// An operand, or a function (or method chain) followed by its arguments.
struct Command {
  Pos pos;
  std::vector<Operand> args;
};

struct Pipeline {
  Pos pos;
  bool assign = false;                // "=" rather than ":="
  std::vector<std::uint32_t> slots;   // declared or assigned variables, in order
  std::vector<Command> commands;
  // The one operand when the pipeline is nothing but a field chain on dot or a
  // variable (".Flags.Soldout", "$album.Name"): the shape of most conditions
  // and printed values, evaluated without going through the command.
  const Operand* fieldChain = nullptr;

  // The literal without a field chain the pipeline is made of alone, setting
  // no variable; else nullptr.
  const Operand* soleLiteral() const {
    if (!slots.empty() || commands.size() != 1 || commands.front().args.size() != 1) return nullptr;
    const Operand& op = commands.front().args.front();
    return op.kind == Operand::Kind::Literal && op.fields.empty() ? &op : nullptr;
  }
};

struct Node;
using NodeList = std::vector<std::unique_ptr<Node>>;

struct Node {
  enum class Kind : std::uint8_t { Text, Action, If, With, Range, Template, Break, Continue };
  Kind kind;
  Pos pos;
  std::uint32_t id = 0;               // Text, Action, Template: index in the escaped tables
  std::string text;                   // Text: as written; Template: the callee's name
  std::unique_ptr<Pipeline> pipe;     // Action, If, With, Range, Template (may be null)
  NodeList body;                      // If, With, Range
  NodeList elseBody;                  // If, With, Range
};

// One template of a set: a file's top level, or a "define" or "block".
struct TemplateDef {
  std::string name;
  Pos pos;
  NodeList body;
  std::uint32_t slotCount = 1;        // slot 0 is "$"
  std::uint32_t textCount = 0;
  std::uint32_t actionCount = 0;
  std::uint32_t callCount = 0;
};

}  // namespace tmpl
