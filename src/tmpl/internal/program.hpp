#pragma once
// A template escaped for one starting context, compiled into one flat program:
// a list of steps of a few kinds, each run in exactly one way by the executor.
//
//   Text      writes `text`.
//   Print     evaluates the pipeline and writes its value with the escaping
//             chosen for the action's place.
//   Set       evaluates the pipeline and sets its variables; writes nothing.
//   Test      evaluates the pipeline; when it is false, goes on at `next`.
//   Jump      goes on at `next`.
//   With      evaluates the pipeline; when true, runs the steps after it up to
//             `next` with the value as dot, else the steps from `next` up to
//             `end` with dot unchanged; then goes on at `end`.
//   Range     evaluates the pipeline (a list or a map) and runs the steps after
//             it up to `next` once per element, the element as dot and the
//             pipeline's variables set to its key and itself; with no element,
//             the steps from `next` up to `end`; then goes on at `end`.
//   Call      evaluates the pipeline (nil without one) and runs `callee` with
//             the value as dot.
//   Break, Continue   leave the innermost Range's round.
//
// Step numbers (`next`, `end`) index the program they belong to. An {{if}} is
// a Test, its body, a Jump over the else branch when there is one, and the
// else branch.
#include <cstdint>
#include <string_view>
#include <vector>

#include "tmpl/internal/ast.hpp"
#include "tmpl/internal/context.hpp"

namespace tmpl {

struct Variant;

struct Step {
  enum class Kind : std::uint8_t { Text, Print, Set, Test, Jump, With, Range, Call, Break, Continue };
  Kind kind = Kind::Text;
  std::uint32_t next = 0;             // Test, Jump, With, Range
  std::uint32_t end = 0;              // With, Range
  std::string_view text;              // Text
  const Pipeline* pipe = nullptr;     // Print, Set, Test, With, Range; Call (null: no argument)
  const Operand* chain = nullptr;     // Print, Test, With: the pipeline when it is a field chain alone
  const Escape* escape = nullptr;     // Print
  const Variant* callee = nullptr;    // Call
  Pos pos;                            // Range, Call: the structure's, for its failures
};

using Program = std::vector<Step>;

}  // namespace tmpl
