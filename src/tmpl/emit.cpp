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

// The primary escaping of a text (JsValue, which needs the value, aside).
// Tests rather than a jump table: a page meets a few of these, mostly the URLs.
void primaryOfText(Primary p, std::string_view text, std::string& out) {
  if (p == Primary::UrlStart) return filterAndNormalizeUrl(text, out);
  if (p == Primary::Html) return escapeHtml(text, out);
  if (p == Primary::UrlPart) return escapeUrlComponent(text, out);
  switch (p) {
    case Primary::AttrName: return filterAttrName(text, out);
    case Primary::Srcset: return filterSrcset(text, out);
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
    case Primary::Drop:
    case Primary::Html:
    case Primary::UrlStart:
    case Primary::UrlPart:
    case Primary::JsValue: return;
  }
}

// Runs the primary escaping `write(out)`, then the attribute layer over what it wrote.
template <class Write>
void layered(const Escape& escape, std::string& out, std::string& scratch, Write&& write) {
  // Percent-encoding leaves nothing for a quoted attribute's layer to escape.
  const bool quotedUrlPart = escape.primary == Primary::UrlPart && escape.layer != Delim::Space;
  if (escape.layer == Delim::None || quotedUrlPart) return write(out);
  const std::size_t start = out.size();
  write(out);
  // The primary escapings mostly leave nothing for the attribute layer to do.
  if (!changedByAttrEscape(std::string_view(out).substr(start), escape.layer == Delim::Space)) return;
  // What the primary read has been read by now, so the scratch can hold its output.
  scratch.assign(out, start);
  out.resize(start);
  if (escape.layer == Delim::Space) escapeAttrUnquoted(scratch, out);
  else escapeHtml(scratch, out);
}

}  // namespace

void emitOtherText(const Escape& escape, std::string_view text, std::string& out, std::string& scratch) {
  if (escape.primary == Primary::Drop) return;
  if (escape.primary == Primary::Html) {
    if (escape.layer == Delim::Space) return escapeAttrUnquoted(text, out);
    return escapeHtml(text, out);
  }
  if (escape.primary == Primary::JsValue) {
    return layered(escape, out, scratch, [&](std::string& to) { printJs(Value::borrowText(text), to); });
  }
  layered(escape, out, scratch, [&](std::string& to) { primaryOfText(escape.primary, text, to); });
}

void emitEscaped(const Escape& escape, const Value& v, std::string& out, std::string& scratch) {
  if (escape.primary == Primary::Drop) return;
  if (escape.primary == Primary::JsValue) {
    return layered(escape, out, scratch, [&](std::string& to) { printJs(v, to); });
  }
  if (escape.primary == Primary::Html && v.kind() == Value::Kind::Int && escape.layer != Delim::Space) {
    return printText(v, out);
  }
  emitEscapedText(escape, textOf(v, scratch), out, scratch);
}

}  // namespace tmpl
