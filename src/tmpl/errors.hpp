#pragma once
// The two failures of the engine. Both carry the whole operator-facing message,
// which names the file, line and column: "index.html:12:5: function \"x\" not defined".
#include <stdexcept>

namespace tmpl {

// A template set that cannot be loaded: a file that cannot be read, a syntax
// error, an unknown function or template, an escaping conflict.
class ParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A render that cannot go on: an unknown template name, a field of nil, a function
// that failed. Output written before the failure stays with the caller.
class ExecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tmpl
