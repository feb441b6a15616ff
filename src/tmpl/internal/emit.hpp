#pragma once
// Writes an action's value with the escaping the escaper chose for its place.
#include <string>
#include <string_view>

#include "tmpl/internal/context.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

// Appends v to out, escaped; `scratch` is the caller's buffer for intermediate
// text (one per render), whose content it leaves undefined.
void emitEscaped(const Escape& escape, const Value& v, std::string& out, std::string& scratch);

// emitEscaped of a text, without a value made of it; escaping a text fails in
// no other way than running out of memory.
void emitEscapedText(const Escape& escape, std::string_view text, std::string& out, std::string& scratch);

}  // namespace tmpl
