#include "tmpl/internal/emit.hpp"

#include "tmpl/escape.hpp"
#include "tmpl/internal/print.hpp"

namespace tmpl {
namespace {

using Primary = Escape::Primary;
using Delim = Context::Delim;

// The text form of v: a view of the text itself when v is one, else printed
// into `scratch`.
std::string_view textOf(const Value& v, std::string& scratch) {
  if (v.kind() == Value::Kind::Text) return v.text();
  scratch.clear();
  printText(v, scratch);
  return scratch;
}

void primary(Primary p, const Value& v, std::string& out, std::string& scratch) {
  if (p == Primary::JsValue) return printJs(v, out);
  const std::string_view text = textOf(v, scratch);
  switch (p) {
    case Primary::Drop: return;
    case Primary::Html: return escapeHtml(text, out);
    case Primary::AttrName: return filterAttrName(text, out);
    case Primary::UrlStart: return filterAndNormalizeUrl(text, out);
    case Primary::Srcset: return filterSrcset(text, out);
    case Primary::UrlPart: return escapeUrlComponent(text, out);
    case Primary::JsString: return escapeJsString(text, out);
    case Primary::JsRegexp:
      // An empty pattern would turn "/{{.}}/" into a line comment.
      if (text.empty()) {
        out += "(?:)";
        return;
      }
      return escapeJsRegexp(text, out);
    case Primary::Css: return filterCss(text, out);
    case Primary::CssString: return escapeCssString(text, out);
    case Primary::JsValue: return;
  }
}

}  // namespace

void emitEscaped(const Escape& escape, const Value& v, std::string& out, std::string& scratch) {
  if (escape.primary == Primary::Drop) return;
  if (escape.primary == Primary::Html) {
    if (v.kind() == Value::Kind::Int && escape.layer != Delim::Space) return printText(v, out);
    const std::string_view text = textOf(v, scratch);
    if (escape.layer == Delim::Space) return escapeAttrUnquoted(text, out);
    return escapeHtml(text, out);
  }
  // Percent-encoding leaves nothing for a quoted attribute's layer to escape.
  const bool quotedUrlPart = escape.primary == Primary::UrlPart && escape.layer != Delim::Space;
  if (escape.layer == Delim::None || quotedUrlPart) return primary(escape.primary, v, out, scratch);
  const std::size_t start = out.size();
  primary(escape.primary, v, out, scratch);
  // The primary escapings mostly leave nothing for the attribute layer to do.
  if (!changedByAttrEscape(std::string_view(out).substr(start), escape.layer == Delim::Space)) return;
  // The value's text has been read by now, so the scratch can hold the primary's output.
  scratch.assign(out, start);
  out.resize(start);
  if (escape.layer == Delim::Space) escapeAttrUnquoted(scratch, out);
  else escapeHtml(scratch, out);
}

}  // namespace tmpl
