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

// One name of a field chain, with the member it found on the record type last
// met at this place (the reference's one cache): a render compares member
// names only when the type changes. The set is shared by many threads, so the
// cache is an atomic pointer that any thread may overwrite; a member is never
// freed (record types live for the process), and the receiver's type is asked
// whether it owns the member, so a stale entry is only a miss.
struct FieldRef {
  std::string name;
  mutable std::atomic<const RecordMember*> cached{nullptr};

  explicit FieldRef(std::string n) : name(std::move(n)) {}
  FieldRef(FieldRef&& other) noexcept : name(std::move(other.name)), cached(other.cached.load()) {}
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
