#pragma once
// Calls whose output is known once the set is loaded. A {{template}} call given
// nothing or a literal, of a template that reads nothing but that value (no
// registered function anywhere in it or in the templates it calls), writes the
// same text on every run: it is run once here and written as that text. A call
// whose run fails stays a call, so that a render meets the failure as before.
//
// A call given nothing, a literal, dot or a variable, of a template that only
// writes texts and calls writers without arguments (the layout's footer, with
// the year), does not depend on what it is given: its steps run in the
// caller's walk, without a call of their own.
#include <deque>

#include "tmpl/internal/escaper.hpp"

namespace tmpl {

// Folds and inlines such calls in every variant; the variants must be laid out.
void foldConstantCalls(std::deque<Variant>& variants);

}  // namespace tmpl
