#pragma once
// The two failures of the engine. Both carry the whole operator-facing message,
// which names the file, line and column: "index.html:12:5: no function is named \"x\"".
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tmpl {

// A template set that cannot be loaded: a file that cannot be read, a syntax
// error, an unknown function or template, an escaping conflict. Thrown, as a
// set is loaded at start (or, in debug mode, before a render).
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A render that cannot go on: an unknown template name, a field of nil, a function
// that failed. Returned by Set::execute; output written before the failure
// stays with the caller.
struct ExecError {
  std::string message;
};

// The text of a value or a piped command given arguments, found at load or at render.
inline constexpr std::string_view kNotCallable = "only a function or a method takes arguments";

// "1 argument", "2 arguments": how many a call takes, for messages.
inline std::string argumentCount(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

}  // namespace tmpl
