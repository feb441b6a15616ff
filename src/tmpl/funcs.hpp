#pragma once
// Functions that a template set offers beyond the built-in ones.
#include <functional>
#include <map>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "tmpl/value.hpp"

namespace tmpl {

// Called with the evaluated arguments; returns the result. A function signals
// failure by throwing (ValueError or any std::exception): the render then fails
// with an execution error naming the call's position and the exception's text.
// Must be safe to call from many threads at once.
//
// A function whose result is always a text may be given as a writer instead
// (Func::writer): it appends the text to a buffer, so that a call printed in
// place writes straight into the output.
class Func {
 public:
  using Call = std::function<Value(std::span<const Value> args)>;
  using Write = std::function<void(std::span<const Value> args, std::string& out)>;

  Func() = default;
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Func> &&
             std::is_invocable_r_v<Value, F&, std::span<const Value>>)
  Func(F call) : call_(std::move(call)) {}

  static Func writer(Write write) {
    Func f;
    f.write_ = std::move(write);
    return f;
  }

  // The result as a value (a writer's text as an owned text).
  Value operator()(std::span<const Value> args) const {
    if (call_) return call_(args);
    std::string text;
    write_(args, text);
    return Value(std::move(text));
  }

  // The writer, or nullptr for a function that returns values.
  const Write* writer() const { return write_ ? &write_ : nullptr; }

 private:
  Call call_;
  Write write_;
};

// Functions by the name templates call them by. A name that is also a built-in
// replaces the built-in.
using FuncMap = std::map<std::string, Func, std::less<>>;

}  // namespace tmpl
