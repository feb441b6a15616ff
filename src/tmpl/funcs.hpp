#pragma once
// Functions that a template set offers beyond the built-in ones.
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

// Called with the evaluated arguments; returns the result, or the reason it
// cannot give one ("formatMoney takes one integer amount of cents"): the render
// then fails with an execution error naming the call's position, the
// function's name and that reason. Must be safe to call from many threads at once.
//
// A function whose result is always a text may be given as a writer instead
// (Func::writer): it appends the text to a buffer, so that a render keeps the
// text in a buffer of its own and makes no text value of it.
//
// A function of no arguments whose text stays the same for the life of the set
// (a setting read at start) may be given as a constant (Func::constant): a
// call of it without arguments is bound to its text when the templates load,
// as if the text were written there as a literal, so that a render calls
// nothing and a template made of such texts is written once at load.
class Func {
 public:
  using Result = base::Result<Value, std::string>;
  using Outcome = base::Status<std::string>;
  using Call = std::function<Result(std::span<const Value> args)>;
  using Write = std::function<Outcome(std::span<const Value> args, std::string& out)>;

  Func() = default;
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Func> && std::is_invocable_r_v<Result, F&, std::span<const Value>>)
  Func(F call) : call_(std::move(call)) {}

  static Func writer(Write write) {
    Func f;
    f.write_ = std::move(write);
    return f;
  }

  static Func constant(std::string text) {
    Func f;
    f.constant_ = std::make_shared<const std::string>(std::move(text));
    f.write_ = [text = f.constant_](std::span<const Value> args, std::string& out) -> Outcome {
      if (!args.empty()) return base::fail(std::string("takes no arguments"));
      out += *text;
      return {};
    };
    return f;
  }

  // The result as a value; a writer's text as an owned text.
  Result operator()(std::span<const Value> args) const {
    if (call_) return call_(args);
    std::string text;
    if (Outcome written = write_(args, text); !written) return base::fail(written.error());
    return Value(std::move(text));
  }

  // The writer, or nullptr for a function that returns values.
  const Write* writer() const { return write_ ? &write_ : nullptr; }

  // The text of a constant, or nullptr for a function that is none.
  const std::string* constantText() const { return constant_.get(); }

 private:
  Call call_;
  Write write_;
  std::shared_ptr<const std::string> constant_;
};

// Functions by the name templates call them by. A name that is also a built-in
// replaces the built-in.
using FuncMap = std::map<std::string, Func, std::less<>>;

}  // namespace tmpl
