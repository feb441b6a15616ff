#include "tmpl/internal/char_refs.hpp"

#include <cstdint>

#include "base/ascii.hpp"
#include "base/unicode.hpp"

namespace tmpl {
namespace {

// Code points above this are not characters.
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;
// Longer digit runs only say the same too-large number at more length.
constexpr std::size_t kMaxDigits = 8;

struct Named {
  std::string_view name;
  std::string_view text;
};

// The names whose meaning can move the context of a value: quotes, slashes,
// brackets, the URL and script punctuation, blanks.
constexpr Named kNamed[] = {
    {"amp", "&"},      {"lt", "<"},      {"gt", ">"},        {"quot", "\""},    {"apos", "'"},
    {"sol", "/"},      {"bsol", "\\"},   {"colon", ":"},     {"semi", ";"},     {"comma", ","},
    {"period", "."},   {"quest", "?"},   {"num", "#"},       {"equals", "="},   {"excl", "!"},
    {"plus", "+"},     {"ast", "*"},     {"midast", "*"},    {"percnt", "%"},   {"dollar", "$"},
    {"commat", "@"},   {"lpar", "("},    {"rpar", ")"},      {"lsqb", "["},     {"rsqb", "]"},
    {"lbrack", "["},   {"rbrack", "]"},  {"lcub", "{"},      {"rcub", "}"},     {"lbrace", "{"},
    {"rbrace", "}"},   {"grave", "`"},   {"lowbar", "_"},    {"verbar", "|"},   {"vert", "|"},
    {"Hat", "^"},      {"Tab", "\t"},    {"NewLine", "\n"},  {"nbsp", "\xC2\xA0"},
};

int digitValue(char c, bool hex) {
  if (hex) return base::hexDigitValue(c);
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

// A numeric reference at text[at] ("&#..."): its length, with the character appended; 0 if none.
std::size_t numeric(std::string_view text, std::size_t at, std::string& out) {
  std::size_t i = at + 2;
  const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  const std::size_t digitsAt = i;
  std::uint32_t code = 0;
  while (i < text.size() && i - digitsAt < kMaxDigits) {
    const int d = digitValue(text[i], hex);
    if (d < 0) break;
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    ++i;
  }
  if (i == digitsAt || code == 0 || code > kMaxCodePoint || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (i < text.size() && text[i] == ';') ++i;
  base::appendUtf8(out, code);
  return i - at;
}

// A named reference at text[at] ("&name;"): its length, with its text appended; 0 if none.
std::size_t named(std::string_view text, std::size_t at, std::string& out) {
  for (const Named& n : kNamed) {
    const std::size_t end = at + 1 + n.name.size();
    if (end < text.size() && text[end] == ';' && text.substr(at + 1, n.name.size()) == n.name) {
      out += n.text;
      return end + 1 - at;
    }
  }
  return 0;
}

}  // namespace

std::string decodeCharRefs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(text, i, amp - i);
    const bool hash = amp + 1 < text.size() && text[amp + 1] == '#';
    const std::size_t length = hash ? numeric(text, amp, out) : named(text, amp, out);
    if (length == 0) {
      out += '&';
      i = amp + 1;
    } else {
      i = amp + length;
    }
  }
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

}  // namespace tmpl
