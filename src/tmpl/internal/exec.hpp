#pragma once
// Runs an escaped template. Reads only the (immutable) variant and the data;
// safe for concurrent use.
#include <string>

#include "tmpl/internal/escaper.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

// Appends the output of `variant` with `data` as dot and "$" to `out`.
// Throws ExecError; what was written before the failure stays in `out`.
void runVariant(const Variant& variant, const Value& data, std::string& out);

}  // namespace tmpl
