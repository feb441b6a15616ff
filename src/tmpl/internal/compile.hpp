#pragma once
// Compiles escaped templates into their programs (program.hpp), once at load.
//
// A {{template}} call given nothing or a literal, of a template that reads
// nothing but that value (no registered function anywhere in it or in the
// templates it calls), writes the same text on every run: it is run once here
// and compiled as that text. A call whose run fails stays a call, so that a
// render meets the failure. An action that prints a literal (a constant
// function's text among them, see Func::constant) is escaped here and
// compiled as text, and texts that follow each other are joined.
#include <deque>

#include "tmpl/internal/escaper.hpp"

namespace tmpl {

// Fills the program of every escaped variant, then folds the constant calls;
// the variants must not move afterwards, as programs point at each other's texts.
void compileAll(std::deque<Variant>& variants);

}  // namespace tmpl
