#pragma once
// Writes an action's value with the escaping the escaper chose for its place.
#include <string>

#include "tmpl/internal/context.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

// Appends v to out, escaped; `scratch` is the caller's buffer for intermediate
// text (one per render), whose content it leaves undefined. May throw
// ValueError (a record member failing).
void emitEscaped(const Escape& escape, const Value& v, std::string& out, std::string& scratch);

}  // namespace tmpl
