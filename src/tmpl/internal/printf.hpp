#pragma once
// printf of templates: verbs %s %d %v %q %x %f %.Nf and %%. A verb without an
// operand prints "%!v(MISSING)", a verb of the wrong kind "%!d(text=abc)",
// operands left over "%!(EXTRA int=1)": the render goes on, the fault shows.
#include <span>
#include <string>
#include <string_view>

#include "tmpl/value.hpp"

namespace tmpl {

// Appends the text of printf with `format` and `args` to `out`.
void appendPrintf(std::string_view format, std::span<const Value> args, std::string& out);

}  // namespace tmpl
