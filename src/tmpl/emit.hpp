#pragma once
// Writes an action's value with the escaping the escaper chose for its place.
#include <string>

#include "tmpl/context.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

// Appends v to out, escaped. Uses a per-thread scratch buffer; safe for
// concurrent use from many threads. May throw ValueError (a record member failing).
void emitEscaped(const Escape& escape, const Value& v, std::string& out);

}  // namespace tmpl
