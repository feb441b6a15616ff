#pragma once
// The text and JS forms of values, and the value comparisons of templates.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

// Text form, appended: texts as they are, integers in decimal, true/false, nil as
// nothing, lists as "[a b c]", maps as "map[k:v]", records as "{field field}".
void printText(const Value& v, std::string& out);
// The text form of an integer, appended.
void printInteger(std::int64_t i, std::string& out);

// The value as a JS literal: texts as JSON strings in which < > & ' " and
// U+2028/U+2029 are \u escapes, integers and booleans bare, nil as null, lists
// as arrays, maps and records as objects.
void printJs(const Value& v, std::string& out);

// "int", "text", ... for messages.
std::string_view kindName(const Value& v);

// A comparison's outcome, or why the two values cannot be compared.
using Truth = base::Result<bool, std::string>;

// eq of templates: true for equal booleans, integers or texts, and for nil with
// nil; a failure for kinds that cannot be compared with each other.
Truth valuesEqual(const Value& a, const Value& b);

// lt of templates: integers with integers, texts with texts; else a failure.
Truth valueLess(const Value& a, const Value& b);

}  // namespace tmpl
