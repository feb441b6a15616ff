/*
 * Follows literal template text through HTML, script, style and URLs to know where each value will
 * land, and picks the escape for that place. advance() runs a Walker over one text, starting from
 * a given Context, and returns the Context at its end; escapeFor() turns that Context into an
 * Escape or an error and moves it past the value. Texts and actions must therefore be fed in
 * output order, each taking the Context the last one left. Where branches meet, join() merges
 * their contexts or reports that they cannot be merged.
 */
#include "tmpl/internal/context.hpp"

#include "base/ascii.hpp"
#include "tmpl/internal/char_refs.hpp"
#include "tmpl/escape.hpp"

namespace tmpl {
namespace {

using State = Context::State;
using Delim = Context::Delim;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The colon counts as part of a name, so a prefixed tag such as "svg:script" is read whole and
// matches no entry in elementOf().
bool isNameChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_'; }

std::string lowered(std::string_view s) {
  std::string out;
  for (char c : s) out += base::asciiLower(c);
  return out;
}

// Position of "</name" (any letter case) in s, or npos.
std::size_t findEndTag(std::string_view s, std::string_view name) {
  for (std::size_t i = s.find("</"); i != std::string_view::npos; i = s.find("</", i + 1)) {
    if (lowered(s.substr(i + 2, name.size())) == name) {
      // The name must end here: "</scripts>" does not close a script, while "</script" at the very
      // end of s does.
      const std::size_t after = i + 2 + name.size();
      if (after >= s.size() || !isNameChar(s[after])) return i;
    }
  }
  return std::string_view::npos;
}

Context::Element elementOf(std::string_view name) {
  const std::string n = lowered(name);
  if (n == "script") return Context::Element::Script;
  if (n == "style") return Context::Element::Style;
  // Both elements share one value, so the context does not remember which of the two is open;
  // rcdata() looks for either end tag.
  if (n == "title" || n == "textarea") return Context::Element::Rcdata;
  return Context::Element::None;
}

std::string_view endTagName(Context::Element e) {
  switch (e) {
    case Context::Element::Script: return "script";
    case Context::Element::Style: return "style";
    default: return "";
  }
}

Context::Attr attrOf(std::string_view name) {
  std::string n = lowered(name);
  // A namespace prefix is dropped before the name is judged: "xlink:href" is looked up as "href".
  if (std::size_t colon = n.find(':'); colon != std::string::npos) n.erase(0, colon + 1);
  if (n.starts_with("on")) return Context::Attr::Js;
  if (n == "style") return Context::Attr::Css;
  if (n == "srcset") return Context::Attr::Srcset;
  if (isUrlAttribute(n)) return Context::Attr::Url;
  return Context::Attr::None;
}

// Url and Srcset share a state; advanceUrl() and escapeFor() tell them apart by c.attr, which
// therefore has to stay set while the value lasts.
State valueState(Context::Attr a) {
  switch (a) {
    case Context::Attr::Url:
    case Context::Attr::Srcset: return State::Url;
    case Context::Attr::Js: return State::Js;
    case Context::Attr::Css: return State::Css;
    case Context::Attr::None: return State::Attr;
  }
  return State::Attr;
}

void startValue(Context& c, Delim d) {
  c.delim = d;
  c.state = valueState(c.attr);
  c.urlPart = Context::UrlPart::Start;
  // A script value opens where an expression may begin, so a leading '/' starts a regular
  // expression.
  c.jsCtx = Context::JsCtx::Regexp;
}

// Clears what belonged to the attribute, so that contexts reached through different attributes
// compare equal again in join(). The element is kept, because afterTag() still needs it at the
// closing '>'.
Context afterAttribute(Context c) {
  c.state = State::Tag;
  c.delim = Delim::None;
  c.attr = Context::Attr::None;
  c.urlPart = Context::UrlPart::Start;
  c.jsCtx = Context::JsCtx::Regexp;
  return c;
}

// Enters the body that the element calls for. The delimiter is None from here on, which is how
// content() tells a script or style body from an attribute value.
Context afterTag(Context c) {
  c = afterAttribute(c);
  switch (c.element) {
    case Context::Element::Script: c.state = State::Js; break;
    case Context::Element::Style: c.state = State::Css; break;
    case Context::Element::Rcdata: c.state = State::Rcdata; break;
    case Context::Element::None: c.state = State::Text; break;
  }
  return c;
}

// Bytes from 0x80 up belong to UTF-8 sequences, so a non-ASCII identifier stays one word. The cast
// is needed where char is signed, as those bytes would be negative there.
bool isJsWordByte(char c) {
  return isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// Words after which a '/' begins a regular expression, as after an operator;
// after any other word (a name, a number) it divides.
bool precedesExpression(std::string_view word) {
  static constexpr std::string_view kWords[] = {
      "await", "break", "case", "continue", "delete", "do", "else", "finally", "in",
      "instanceof", "new", "return", "throw", "try", "typeof", "void", "yield"};
  for (std::string_view w : kWords) {
    if (w == word) return true;
  }
  return false;
}

// The length of the word (a name, a keyword or a number) that starts at s[i].
std::size_t jsWordLength(std::string_view s, std::size_t i) {
  // A dot continues a number but not a name: "1.5" is one word of length 3, while "a.b" stops
  // after "a".
  const bool number = s[i] >= '0' && s[i] <= '9';
  std::size_t n = 0;
  while (i + n < s.size() && (isJsWordByte(s[i + n]) || (number && s[i + n] == '.'))) ++n;
  return n;
}

// Script text: strings, comments and regular expressions. Whether a '/' divides
// or begins a regular expression follows from the token before it: after a
// name, a number, ')', ']' or a postfix '++'/'--' it divides; after an operator,
// punctuation or a keyword such as `return` it begins an expression.
void advanceJs(Context& c, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    switch (c.state) {
      case State::Js:
        if (ch == '"') c.state = State::JsDqStr;
        else if (ch == '\'') c.state = State::JsSqStr;
        else if (ch == '`') c.state = State::JsTmpl;
        else if (ch == '/' && i + 1 < s.size() && s[i + 1] == '/') c.state = State::JsLineCmt, ++i;
        else if (ch == '/' && i + 1 < s.size() && s[i + 1] == '*') c.state = State::JsBlockCmt, ++i;
        else if (ch == '/') {
          // After a division the right-hand operand is due, so the context returns to Regexp.
          if (c.jsCtx == Context::JsCtx::Regexp) c.state = State::JsRegexp;
          else c.jsCtx = Context::JsCtx::Regexp;
        } else if (isJsWordByte(ch)) {
          const std::size_t n = jsWordLength(s, i);
          c.jsCtx = precedesExpression(s.substr(i, n)) ? Context::JsCtx::Regexp : Context::JsCtx::DivOp;
          // The loop adds the last step itself. n is at least 1, since s[i] has just passed
          // isJsWordByte(), so the subtraction cannot wrap.
          i += n - 1;
        } else if (ch == ')' || ch == ']') {
          c.jsCtx = Context::JsCtx::DivOp;
        } else if ((ch == '+' || ch == '-') && i + 1 < s.size() && s[i + 1] == ch) {
          // Taken as one token, so that in "i++ / 2" the '/' divides; read as two single
          // operators, the pair would leave Regexp behind.
          c.jsCtx = Context::JsCtx::DivOp;
          ++i;
        } else if (!isBlank(ch)) {
          c.jsCtx = Context::JsCtx::Regexp;
        }
        break;
      case State::JsDqStr:
      case State::JsSqStr:
      case State::JsTmpl:
      case State::JsRegexp: {
        const char close = c.state == State::JsDqStr ? '"' : c.state == State::JsSqStr ? '\'' : c.state == State::JsTmpl ? '`' : '/';
        // Skips the escaped character, so the inner quote in "a\"b" does not close the string.
        if (ch == '\\') ++i;
        else if (ch == close) c.state = State::Js, c.jsCtx = Context::JsCtx::DivOp;
        break;
      }
      case State::JsLineCmt:
        if (ch == '\n') c.state = State::Js;
        break;
      case State::JsBlockCmt:
        if (ch == '*' && i + 1 < s.size() && s[i + 1] == '/') c.state = State::Js, ++i;
        break;
      default: return;
    }
  }
}

void advanceCss(Context& c, std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    switch (c.state) {
      case State::Css:
        if (ch == '"') c.state = State::CssDqStr;
        else if (ch == '\'') c.state = State::CssSqStr;
        else if (ch == '/' && i + 1 < s.size() && s[i + 1] == '*') c.state = State::CssCmt, ++i;
        break;
      case State::CssDqStr:
      case State::CssSqStr:
        if (ch == '\\') ++i;
        else if (ch == (c.state == State::CssDqStr ? '"' : '\'')) c.state = State::Css;
        break;
      case State::CssCmt:
        if (ch == '*' && i + 1 < s.size() && s[i + 1] == '/') c.state = State::Css, ++i;
        break;
      default: return;
    }
  }
}

// Tracks the part of the URL reached: in "/a?b" the '/' moves Start to Path and the '?' moves it
// to Query. Leading blanks keep Start. Unknown, left by join(), lasts until a '?' or '#' settles
// it as Query, or a comma in a srcset begins a new URL.
void advanceUrl(Context& c, std::string_view s) {
  for (char ch : s) {
    // In a srcset each comma begins the next candidate's URL.
    if (ch == ',' && c.attr == Context::Attr::Srcset) c.urlPart = Context::UrlPart::Start;
    else if (ch == '?' || ch == '#') c.urlPart = Context::UrlPart::Query;
    else if (c.urlPart == Context::UrlPart::Start && !isBlank(ch)) c.urlPart = Context::UrlPart::Path;
  }
}

// Moves c over content inside an attribute value or a script/style element.
void advanceContent(Context& c, std::string_view s) {
  // The range tests rest on the order of the State enumerators: script states must lie together
  // from Js to JsBlockCmt, style states from Css to CssCmt. A plain Attr value has no inner state
  // to move.
  if (c.state == State::Url) advanceUrl(c, s);
  else if (c.state >= State::Js && c.state <= State::JsBlockCmt) advanceJs(c, s);
  else if (c.state >= State::Css && c.state <= State::CssCmt) advanceCss(c, s);
}

bool inContent(State s) { return s == State::Attr || s == State::Url || (s >= State::Js && s <= State::CssCmt); }

// A state machine over one text. Each step either consumes input or changes the state so that the
// next step can consume it; a new state must keep to this, or run() would not end.
class Walker {
 public:
  Walker(Context c, std::string_view s, std::string& kept) : c_(c), s_(s), kept_(kept) {}

  // A step runs only while input is left, so the step methods may read rest()[0] without a check.
  Context run() {
    while (i_ < s_.size()) step();
    return c_;
  }

 private:
  // Copies n bytes to the output and moves past them; n must not exceed what is left, because only
  // the copy is clamped. Advancing i_ without emit() is how comments are left out of the output.
  void emit(std::size_t n) {
    kept_.append(s_.substr(i_, n));
    i_ += n;
  }
  std::string_view rest() const { return s_.substr(i_); }

  void step() {
    switch (c_.state) {
      case State::Text: return text();
      case State::TagName: return tagName();
      case State::Tag: return tag();
      case State::AttrName: return attrName();
      case State::AfterName: return afterName();
      case State::BeforeValue: return beforeValue();
      case State::HtmlCmt: return comment();
      case State::Rcdata: return rcdata();
      default: return content();
    }
  }

  void text() {
    std::size_t lt = rest().find('<');
    if (lt == std::string_view::npos) return emit(rest().size());
    // The '<' itself is not emitted yet, since it may open a comment, which is dropped.
    emit(lt);
    if (rest().starts_with("<!--")) {
      i_ += 4;
      c_.state = State::HtmlCmt;
      return;
    }
    const std::size_t nameAt = rest().starts_with("</") ? 2 : 1;
    if (nameAt >= rest().size()) {
      // The tag name, if any, comes after this text: only an action can follow.
      emit(nameAt);
      c_.state = State::TagName;
      c_.element = Context::Element::None;
      return;
    }
    // A '<' with no letter after it is plain text, as in "a < b"; one byte is consumed and the
    // search goes on.
    if (!isLetter(rest()[nameAt])) return emit(1);
    const bool endTag = nameAt == 2;
    emit(nameAt);
    readTagName(endTag);
  }

  void readTagName(bool endTag) {
    std::size_t n = 0;
    while (n < rest().size() && isNameChar(rest()[n])) ++n;
    c_.element = endTag ? Context::Element::None : elementOf(rest().substr(0, n));
    emit(n);
    // A name that runs to the end of the text may go on in what follows, so the state stays
    // TagName, where escapeFor() rejects an action.
    c_.state = i_ < s_.size() ? State::Tag : State::TagName;
  }

  void tagName() {
    if (isNameChar(rest()[0])) return readTagName(c_.element == Context::Element::None);
    // Nothing is consumed: the byte that ended the name is left for tag() to read.
    c_.state = State::Tag;
  }

  void tag() {
    const char ch = rest()[0];
    if (isBlank(ch)) return emit(1);
    if (ch == '>') {
      emit(1);
      c_ = afterTag(c_);
      return;
    }
    if (rest().starts_with("/>")) {
      emit(2);
      c_ = afterAttribute(c_);
      c_.element = Context::Element::None;
      c_.state = State::Text;
      return;
    }
    std::size_t n = 0;
    // A '/' ends a name except as its first byte, so a stray slash is consumed as a name of its
    // own and the walk moves on. Before '=' the name is empty, and afterName() then takes the '='.
    while (n < rest().size() && !isBlank(rest()[n]) && rest()[n] != '=' && rest()[n] != '>' &&
           !(n > 0 && rest()[n] == '/')) {
      ++n;
    }
    c_.attr = attrOf(rest().substr(0, n));
    emit(n);
    c_.state = i_ < s_.size() ? State::AfterName : State::AttrName;
  }

  // Goes on with a name begun by an earlier text or by an action.
  void attrName() {
    std::size_t n = 0;
    while (n < rest().size() && !isBlank(rest()[n]) && rest()[n] != '=' && rest()[n] != '>' && rest()[n] != '/') ++n;
    emit(n);
    if (i_ < s_.size()) c_.state = State::AfterName;
  }

  void afterName() {
    const char ch = rest()[0];
    if (isBlank(ch)) return emit(1);
    if (ch == '=') {
      emit(1);
      c_.state = State::BeforeValue;
      return;
    }
    // Anything but '=' means the attribute had no value: in "checked disabled" the 'd' is left for
    // tag(), which reads it as the next name.
    c_ = afterAttribute(c_);
  }

  void beforeValue() {
    const char ch = rest()[0];
    if (isBlank(ch)) return emit(1);
    if (ch == '"' || ch == '\'') {
      emit(1);
      startValue(c_, ch == '"' ? Delim::Double : Delim::Single);
      return;
    }
    if (ch == '>') {
      c_ = afterAttribute(c_);
      return;
    }
    // An unquoted value has no opening mark; its first byte is left for content().
    startValue(c_, Delim::Space);
  }

  void comment() {
    std::size_t end = rest().find("-->");
    if (end == std::string_view::npos) {
      // The comment goes on into the next text: the state remains HtmlCmt, and actions met there
      // get the Drop escape.
      i_ = s_.size();
      return;
    }
    i_ += end + 3;
    c_.state = State::Text;
  }

  void rcdata() {
    std::size_t end = std::string_view::npos;
    // npos is the largest value, so min() yields the nearer end tag, or npos when neither is
    // present.
    for (std::string_view name : {"title", "textarea"}) end = std::min(end, findEndTag(rest(), name));
    if (end == std::string_view::npos) return emit(rest().size());
    // Stops before the "</", which text() then reads as an ordinary end tag.
    emit(end);
    c_.element = Context::Element::None;
    c_.state = State::Text;
  }

  // Inside an attribute value, or the body of a script or style element.
  void content() {
    // The end is sought in the raw text, before references are decoded: a "&quot;" in a
    // double-quoted value opens a script string for advanceJs() but does not end the attribute.
    std::size_t end = std::string_view::npos;
    std::size_t closeLength = 0;
    switch (c_.delim) {
      case Delim::Double: end = rest().find('"'), closeLength = 1; break;
      case Delim::Single: end = rest().find('\''), closeLength = 1; break;
      // closeLength stays 0 here, because the blank or '>' that ends an unquoted value also
      // belongs to the tag and is left for tag().
      case Delim::Space: end = rest().find_first_of(" \t\n\f\r>"); break;
      case Delim::None: end = findEndTag(rest(), endTagName(c_.element)); break;
    }
    const std::size_t length = end == std::string_view::npos ? rest().size() : end;
    // A browser decodes character references in an attribute value before it
    // reads the value as a URL, script or style; the context must follow that
    // reading. Script and style elements take their text as it stands.
    if (c_.delim == Delim::None) advanceContent(c_, rest().substr(0, length));
    else advanceContent(c_, decodeCharRefs(rest().substr(0, length)));
    // The text is kept as written; the decoded form serves only to move the context.
    emit(length);
    // Without an end the value or body continues in the next text, so the context is kept as it
    // stands.
    if (end == std::string_view::npos) return;
    if (c_.delim == Delim::None) {
      c_ = afterAttribute(c_);
      c_.element = Context::Element::None;
      c_.state = State::Text;
      return;
    }
    emit(closeLength);
    c_ = afterAttribute(c_);
  }

  Context c_;
  std::string_view s_;
  std::string& kept_;
  std::size_t i_ = 0;
};

}  // namespace

// Packs the fields eight bits apart, so state, delim, urlPart, jsCtx and element must each stay
// below 256 or they would run into the next field.
std::uint64_t Context::key() const {
  return static_cast<std::uint64_t>(state) | static_cast<std::uint64_t>(delim) << 8 |
         static_cast<std::uint64_t>(urlPart) << 16 | static_cast<std::uint64_t>(jsCtx) << 24 |
         static_cast<std::uint64_t>(element) << 32 | static_cast<std::uint64_t>(attr) << 40;
}

// Appends to kept without clearing it.
Context advance(Context c, std::string_view text, std::string& kept) { return Walker(c, text, kept).run(); }

// Changes c to the context that holds after the value, so call it once for each action, in output
// order.
base::Result<Escape, std::string> escapeFor(Context& c) {
  using P = Escape::Primary;
  switch (c.state) {
    case State::TagName: return base::fail(std::string("action in a tag name"));
    case State::Tag:
    case State::AfterName:
      // A value written here starts an attribute name that is known only at run time, so no
      // special value state is derived from it.
      c.attr = Context::Attr::None;
      c.state = State::AttrName;
      return Escape{P::AttrName, Delim::None};
    case State::AttrName: return Escape{P::AttrName, Delim::None};
    // The action itself begins an unquoted value. startValue() replaces BeforeValue with a value
    // state, so the second call does not come back here.
    case State::BeforeValue: startValue(c, Delim::Space); return escapeFor(c);
    case State::Text:
    case State::Rcdata: return Escape{P::Html, Delim::None};
    case State::HtmlCmt:
    case State::JsLineCmt:
    case State::JsBlockCmt:
    case State::CssCmt: return Escape{P::Drop, Delim::None};
    case State::Attr: return Escape{P::Html, c.delim};
    case State::Url:
      if (c.urlPart == Context::UrlPart::Unknown) {
        return base::fail(
            std::string("action in an ambiguous place within a URL (after branches that disagree on the URL part)"));
      }
      if (c.urlPart != Context::UrlPart::Start) return Escape{P::UrlPart, c.delim};
      return Escape{c.attr == Context::Attr::Srcset ? P::Srcset : P::UrlStart, c.delim};
    case State::Js:
      // The value counts as an operand, so a '/' in the text after it divides.
      c.jsCtx = Context::JsCtx::DivOp;
      return Escape{P::JsValue, c.delim};
    case State::JsDqStr:
    case State::JsSqStr:
    case State::JsTmpl: return Escape{P::JsString, c.delim};
    case State::JsRegexp: return Escape{P::JsRegexp, c.delim};
    case State::Css: return Escape{P::Css, c.delim};
    case State::CssDqStr:
    case State::CssSqStr: return Escape{P::CssString, c.delim};
  }
  return base::fail(std::string("action in an unknown context"));
}

// Merges the contexts at the ends of two branches. Only a differing URL part or jsCtx can be
// reconciled; a difference in state, delimiter, element or attribute yields nullopt.
std::optional<Context> join(const Context& a, const Context& b) {
  if (a == b) return a;
  Context x = a;
  Context y = b;
  if (x.state == State::Url && y.state == State::Url && x.urlPart != y.urlPart) {
    // If one branch ends in "/a" (Path) and the other in "/a?b=" (Query), the result is Unknown:
    // literal text may follow, but escapeFor() refuses an action until the part is settled.
    x.urlPart = y.urlPart = Context::UrlPart::Unknown;
  }
  if (x.jsCtx != y.jsCtx) x.jsCtx = y.jsCtx = Context::JsCtx::Regexp;
  if (x == y) return x;
  return std::nullopt;
}

std::string describeContext(const Context& c) {
  std::string where;
  switch (c.state) {
    case State::Text: where = "HTML text"; break;
    case State::TagName: where = "a tag name"; break;
    case State::Tag: where = "a tag"; break;
    case State::AttrName:
    case State::AfterName: where = "an attribute name"; break;
    case State::BeforeValue: where = "before an attribute value"; break;
    case State::Attr: where = "an attribute value"; break;
    case State::Url: where = "a URL"; break;
    case State::Js: where = "script"; break;
    case State::JsDqStr:
    case State::JsSqStr:
    case State::JsTmpl: where = "a JS string"; break;
    case State::JsRegexp: where = "a JS regular expression"; break;
    case State::JsLineCmt:
    case State::JsBlockCmt: where = "a JS comment"; break;
    case State::Css: where = "style"; break;
    case State::CssDqStr:
    case State::CssSqStr: where = "a CSS string"; break;
    case State::CssCmt: where = "a CSS comment"; break;
    case State::HtmlCmt: where = "an HTML comment"; break;
    case State::Rcdata: where = "title or textarea text"; break;
  }
  // Script and style bodies have no delimiter, so this suffix tells an event handler's script from
  // that of a script element.
  if (c.delim != Delim::None && inContent(c.state)) {
    where += c.delim == Delim::Space ? " (unquoted attribute)" : " (quoted attribute)";
  }
  return where;
}

}  // namespace tmpl

