#pragma once
// Where in an HTML document a point of the template lies, and how template text
// moves it: the HTML tokenizer of the escaper, with JS and CSS inside it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tmpl {

struct Context {
  enum class State : std::uint8_t {
    Text, TagName, Tag, AttrName, AfterName, BeforeValue, Attr, Url,
    Js, JsDqStr, JsSqStr, JsTmpl, JsRegexp, JsLineCmt, JsBlockCmt,
    Css, CssDqStr, CssSqStr, CssCmt, HtmlCmt, Rcdata,
  };
  enum class Delim : std::uint8_t { None, Double, Single, Space };
  enum class UrlPart : std::uint8_t { Start, Path, Query, Unknown };
  enum class JsCtx : std::uint8_t { Regexp, DivOp };
  enum class Element : std::uint8_t { None, Script, Style, Rcdata };
  enum class Attr : std::uint8_t { None, Url, Srcset, Js, Css };

  State state = State::Text;
  Delim delim = Delim::None;
  UrlPart urlPart = UrlPart::Start;
  JsCtx jsCtx = JsCtx::Regexp;
  Element element = Element::None;
  Attr attr = Attr::None;

  friend bool operator==(const Context&, const Context&) = default;
  std::uint64_t key() const;
};

// How an action's value is written: a primary escaping chosen by the state, then
// the attribute layer chosen by the delimiter.
struct Escape {
  enum class Primary : std::uint8_t {
    Drop, Html, AttrName, UrlStart, Srcset, UrlPart, JsValue, JsString, JsRegexp, Css, CssString,
  };
  Primary primary = Primary::Html;
  Context::Delim layer = Context::Delim::None;
};

// Moves `c` over template text; appends to `kept` the text as it goes out, which
// is the text without its HTML comments.
Context advance(Context c, std::string_view text, std::string& kept);

// The escaping of an action in `c`, moving `c` to the context after it; the
// reason as the failure where no action may stand.
base::Result<Escape, std::string> escapeFor(Context& c);

// The context after two branches, or nullopt when they cannot be reconciled.
std::optional<Context> join(const Context& a, const Context& b);

// "HTML text", "a quoted attribute value", ... for messages.
std::string describeContext(const Context& c);

}  // namespace tmpl
