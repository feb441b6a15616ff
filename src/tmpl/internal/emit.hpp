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

// The escapings emitEscapedText does not call straight away, and the attribute
// layer over any escaping.
void emitOtherText(const Escape& escape, std::string_view text, std::string& out, std::string& scratch);

// emitEscaped of a text, without a value made of it; escaping a text fails in
// no other way than running out of memory. The escapings of most actions (HTML
// text and quoted attributes, URL parts, texts in scripts) are called here,
// inline where a text is printed; the others through emitOtherText.
inline void emitEscapedText(const Escape& escape, std::string_view text, std::string& out, std::string& scratch) {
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
  emitOtherText(escape, text, out, scratch);
}

}  // namespace tmpl
