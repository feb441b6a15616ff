#pragma once
// The functions every template set has: and or not len index eq ne lt le gt ge
// print println printf urlquery html js. `and` and `or` are evaluated by the
// executor itself, because they must not evaluate the operands they skip.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

enum class BuiltinId : std::uint8_t {
  And, Or, Not, Len, Index, Eq, Ne, Lt, Le, Gt, Ge,
  Print, Println, Printf, UrlQuery, Html, Js,
};

std::optional<BuiltinId> findBuiltin(std::string_view name);

// Runs a built-in other than and/or; a failure says what is wrong with the arguments.
base::Result<Value, std::string> callBuiltin(BuiltinId id, std::span<const Value> args);

}  // namespace tmpl
