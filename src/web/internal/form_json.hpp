#pragma once
// Binding of a JSON body: an object whose members fill the fields by field name.
#include <initializer_list>
#include <string>
#include <string_view>

#include "web/form.hpp"

namespace web {

// Members are matched to field names in any letter case (an exact match first);
// integer fields take integer numbers, text fields strings, null leaves a field.
// Fields are filled in declared order and the first one that does not fit stops
// the filling, failing with its text.
FormStatus bindJson(std::string_view body, std::initializer_list<FormField> fields);

}  // namespace web
