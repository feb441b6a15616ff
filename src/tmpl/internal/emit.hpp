#pragma once
// Writes an action's value with the escaping the escaper chose for its place.
#include <string>
#include <string_view>

#include "tmpl/escape.hpp"
#include "tmpl/internal/context.hpp"
#include "tmpl/value.hpp"

namespace tmpl {

// Appends v to out, escaped; `scratch` is the caller's buffer for intermediate
// text (one per render), whose content it leaves undefined.
void emitEscaped(const Escape& escape, const Value& v, std::string& out, std::string& scratch);

// emitEscaped of a text, without a value made of it; escaping a text fails in
// no other way than running out of memory.
void emitEscapedText(const Escape& escape, std::string_view text, std::string& out, std::string& scratch);

// emitEscapedText, with the escapings of most actions (HTML text and quoted
// attributes, URL parts, texts in scripts) called straight away.
inline void emitText(const Escape& escape, std::string_view text, std::string& out, std::string& scratch) {
  using Primary = Escape::Primary;
  using Delim = Context::Delim;
  if (escape.layer != Delim::Space) {
    if (escape.primary == Primary::Html) return escapeHtml(text, out);
    // Percent-encoding leaves nothing for a quoted attribute's layer to escape.
    if (escape.primary == Primary::UrlPart) return escapeUrlComponent(text, out);
  }
  if (escape.layer == Delim::None) {
    if (escape.primary == Primary::JsValue) {
      out += '"';
      escapeJsString(text, out);
      out += '"';
      return;
    }
    if (escape.primary == Primary::JsString) return escapeJsString(text, out);
  }
  emitEscapedText(escape, text, out, scratch);
}

}  // namespace tmpl
