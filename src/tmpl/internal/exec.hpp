#pragma once
// Runs a compiled template. Reads only the (immutable) variant and the data;
// safe for concurrent use.
#include <string>

#include "base/result.hpp"
#include "tmpl/errors.hpp"
#include "tmpl/internal/escaper.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

// Appends the output of `variant` with `data` as dot and "$" to `out`; what
// was written before a failure stays in `out`.
base::Status<ExecError> runVariant(const Variant& variant, const Value& data, std::string& out);

}  // namespace tmpl
