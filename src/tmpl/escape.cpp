#include "tmpl/escape.hpp"

#include <array>
#include <cstdint>

namespace tmpl {
namespace {

constexpr std::string_view kBlockedUrl = "about:invalid#blocked";
constexpr std::string_view kInvalid = "invalid";
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

using Table = std::array<std::string_view, 256>;

constexpr Table htmlTable() {
  Table t{};
  t['&'] = "&amp;";
  t['<'] = "&lt;";
  t['>'] = "&gt;";
  t['"'] = "&#34;";
  t['\''] = "&#39;";
  t['\0'] = "\xEF\xBF\xBD";
  return t;
}

constexpr Table unquotedTable() {
  Table t = htmlTable();
  t['\t'] = "&#9;";
  t['\n'] = "&#10;";
  t['\v'] = "&#11;";
  t['\f'] = "&#12;";
  t['\r'] = "&#13;";
  t[' '] = "&#32;";
  t['='] = "&#61;";
  t['`'] = "&#96;";
  return t;
}

constexpr Table kHtml = htmlTable();
constexpr Table kUnquoted = unquotedTable();

// Appends text with the bytes that have an entry in the table replaced.
void replaceBytes(std::string_view text, const Table& table, std::string& out) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view r = table[static_cast<unsigned char>(text[i])];
    if (r.empty()) continue;
    out.append(text.data() + run, i - run);
    out += r;
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool isUnreserved(unsigned char c) { return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isUrlReserved(unsigned char c) {
  return std::string_view("!#$&*+,/:;=?@[]").find(static_cast<char>(c)) != std::string_view::npos;
}

void percent(unsigned char c, std::string& out) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0xF];
}

void uEscape(std::uint32_t code, std::string& out) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kLowerHex[(code >> shift) & 0xF];
}

// Is the URL's scheme one we let through? A URL without a scheme is relative and fine.
bool allowedScheme(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return true;
  if (url.substr(0, colon).find_first_of("/?#") != std::string_view::npos) return true;
  std::string scheme;
  for (char c : url.substr(0, colon)) scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

bool isCssTokenByte(unsigned char c) {
  return isAlnum(c) || std::string_view("#%.,-_ \t").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

void escapeHtml(std::string_view text, std::string& out) { replaceBytes(text, kHtml, out); }

void escapeAttrUnquoted(std::string_view text, std::string& out) {
  if (text.empty()) {
    // An empty unquoted value would let the next attribute slide into its place.
    out += "invalid";
    return;
  }
  replaceBytes(text, kUnquoted, out);
}

void filterAndNormalizeUrl(std::string_view url, std::string& out) {
  if (!allowedScheme(url)) {
    out += kBlockedUrl;
    return;
  }
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (isUnreserved(c) || isUrlReserved(c) || c == '%') out += static_cast<char>(c);
    else percent(c, out);
  }
}

void escapeUrlComponent(std::string_view text, std::string& out) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) out += ch;
    else percent(c, out);
  }
}

void escapeQuery(std::string_view text, std::string& out) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) out += ch;
    else if (c == ' ') out += '+';
    else percent(c, out);
  }
}

void escapeJsString(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '"': case '\'': case '`': case '<': case '>': case '&': case '=': case '$': case '/':
        uEscape(c, out);
        continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      uEscape(c, out);
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line inside a JS string.
      uEscape(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028 : 0x2029, out);
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
}

void escapeJsRegexp(std::string_view text, std::string& out) {
  for (char ch : text) {
    if (std::string_view("()*+-.?[]^{|}").find(ch) != std::string_view::npos) {
      out += '\\';
      out += ch;
    } else {
      escapeJsString(std::string_view(&ch, 1), out);
    }
  }
}

void filterCss(std::string_view text, std::string& out) {
  for (char c : text) {
    if (!isCssTokenByte(static_cast<unsigned char>(c))) {
      out += kInvalid;
      return;
    }
  }
  out += text;
}

void escapeCssString(std::string_view text, std::string& out) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || isAlnum(c) || c == ' ' || c == '-' || c == '_' || c == '.' || c == ',' || c == '#' ||
        c == '%') {
      out += ch;
      continue;
    }
    out += '\\';
    if (c >= 0x10) out += kLowerHex[c >> 4];
    out += kLowerHex[c & 0xF];
    out += ' ';
  }
}

bool isUrlAttribute(std::string_view name) {
  static constexpr std::string_view kUrlAttributes[] = {
      "action", "archive", "background", "cite", "classid", "codebase", "data", "formaction",
      "href", "icon", "longdesc", "manifest", "poster", "profile", "src", "srcset", "usemap", "xmlns"};
  for (std::string_view a : kUrlAttributes) {
    if (a == name) return true;
  }
  return false;
}

void filterAttrName(std::string_view text, std::string& out) {
  std::string lower;
  for (char c : text) {
    if (!isAlnum(static_cast<unsigned char>(c)) && c != '-') {
      out += kInvalid;
      return;
    }
    lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (lower.empty() || lower.starts_with("on") || lower == "style" || isUrlAttribute(lower)) {
    out += kInvalid;
    return;
  }
  out += text;
}

}  // namespace tmpl
