#pragma once
// Parses one template file into its templates: the file's top level, named by
// `source.name`, then every "define" and "block" in it, in the order they appear.
// Function names are resolved against `funcs` (which must outlive the result) and
// the built-ins; template names of calls are checked later, by the set.
// Throws ParseError.
#include <memory>
#include <vector>

#include "tmpl/internal/ast.hpp"
#include "tmpl/funcs.hpp"
#include "tmpl/internal/source.hpp"

namespace tmpl {

std::vector<std::unique_ptr<TemplateDef>> parseSource(const Source& source, const FuncMap& funcs);

}  // namespace tmpl
