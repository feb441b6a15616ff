#pragma once
// Functions that a template set offers beyond the built-in ones.
#include <functional>
#include <map>
#include <span>
#include <string>

#include "tmpl/value.hpp"

namespace tmpl {

// Called with the evaluated arguments; returns the result. A function signals
// failure by throwing (ValueError or any std::exception): the render then fails
// with an execution error naming the call's position and the exception's text.
// Must be safe to call from many threads at once.
using Func = std::function<Value(std::span<const Value> args)>;

// Functions by the name templates call them by. A name that is also a built-in
// replaces the built-in.
using FuncMap = std::map<std::string, Func, std::less<>>;

}  // namespace tmpl
