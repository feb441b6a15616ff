#pragma once
// The escaping functions of the contexts, each appending its output to `out`.
// Stateless; safe for concurrent use.
#include <string>
#include <string_view>

namespace tmpl {

// & < > " ' as entities, NUL as U+FFFD: HTML text and quoted attribute values.
void escapeHtml(std::string_view text, std::string& out);

// escapeHtml plus everything that would end an unquoted attribute value.
void escapeAttrUnquoted(std::string_view text, std::string& out);

// Would escapeHtml (unquoted: escapeAttrUnquoted) write anything but the text itself?
bool changedByAttrEscape(std::string_view text, bool unquoted);

// A URL where one starts: a scheme other than http, https, mailto or tel (or none)
// gives "about:invalid#blocked"; otherwise bytes not allowed in a URL are
// percent-encoded and the rest is kept.
void filterAndNormalizeUrl(std::string_view url, std::string& out);

// A srcset value: each comma-separated candidate's URL as filterAndNormalizeUrl
// writes it, its descriptor ("2x", "640w") kept; a candidate whose descriptor
// holds anything but letters, digits, blanks, '.', '+' and '-' becomes
// "about:invalid#blocked" whole.
void filterSrcset(std::string_view srcset, std::string& out);

// Everything but the unreserved bytes (letters, digits, - . _ ~) percent-encoded.
void escapeUrlComponent(std::string_view text, std::string& out);

// Like escapeUrlComponent, with blanks as "+": the form of urlquery.
void escapeQuery(std::string_view text, std::string& out);

// Content of a JS string literal (any quote kind, or a template literal).
void escapeJsString(std::string_view text, std::string& out);

// Content of a JS regular expression literal.
void escapeJsRegexp(std::string_view text, std::string& out);

// A CSS value: kept when it is letters, digits, blanks and # % . , - _; else "invalid".
void filterCss(std::string_view text, std::string& out);

// Content of a CSS string: punctuation and control bytes as CSS hex escapes.
void escapeCssString(std::string_view text, std::string& out);

// An attribute name: kept when it is [A-Za-z0-9-]+ and not one whose value would
// be script, style or a URL; else "invalid".
void filterAttrName(std::string_view text, std::string& out);

// Is this attribute (lower-case name) one whose value is a URL?
bool isUrlAttribute(std::string_view name);

}  // namespace tmpl
