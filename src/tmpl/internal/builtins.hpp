#pragma once
// The functions every template set has: and or not len index eq ne lt le gt ge
// print println printf urlquery html js. `and` and `or` are evaluated by the
// executor itself, because they must not evaluate the operands they skip.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

// The built-ins that write a text come last, from Print on.
enum class BuiltinId : std::uint8_t {
  And, Or, Not, Len, Index, Eq, Ne, Lt, Le, Gt, Ge,
  Print, Println, Printf, UrlQuery, Html, Js,
};

std::optional<BuiltinId> findBuiltin(std::string_view name);

// Whether the built-in's result is a text (print println printf urlquery html
// js), which writeBuiltin appends to a buffer rather than callBuiltin making a
// text value of it.
inline bool writesText(BuiltinId id) { return id >= BuiltinId::Print; }

// Runs a built-in that gives a value (not len index eq ne lt le gt ge); a
// failure says what is wrong with the arguments.
base::Result<Value, std::string> callBuiltin(BuiltinId id, std::span<const Value> args);

// Appends the text of a built-in that writes one to `out`; a failure says what
// is wrong with the arguments.
base::Status<std::string> writeBuiltin(BuiltinId id, std::span<const Value> args, std::string& out);

}  // namespace tmpl
