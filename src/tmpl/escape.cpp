#include "tmpl/escape.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/ascii.hpp"
#include "base/html.hpp"

namespace tmpl {
namespace {

constexpr std::string_view kBlockedUrl = "about:invalid#blocked";
constexpr std::string_view kInvalid = "invalid";
using base::kHexDigitsLower;
using base::kHexDigitsUpper;

using Table = std::array<std::string_view, 256>;

constexpr Table htmlTable() {
  Table t{};
  for (char c : std::string_view("&<>\"'")) t[static_cast<unsigned char>(c)] = base::htmlEntity(c);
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

// Bytes of one class, so that finding the next byte that needs attention is one look-up per byte.
using ByteSet = std::array<bool, 256>;

constexpr ByteSet replacedBy(const Table& table) {
  ByteSet set{};
  for (std::size_t i = 0; i < set.size(); ++i) set[i] = !table[i].empty();
  return set;
}

constexpr bool isAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
constexpr bool isUnreserved(unsigned char c) { return isAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
constexpr bool isUrlReserved(unsigned char c) {
  return std::string_view("!#$&*+,/:;=?@[]").find(static_cast<char>(c)) != std::string_view::npos;
}
constexpr bool isHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr ByteSet byteSet(bool (*member)(unsigned char)) {
  ByteSet set{};
  for (std::size_t i = 0; i < set.size(); ++i) set[i] = member(static_cast<unsigned char>(i));
  return set;
}

constexpr ByteSet kHtmlSpecial = replacedBy(kHtml);
constexpr ByteSet kUnquotedSpecial = replacedBy(kUnquoted);
constexpr ByteSet kUnreserved = byteSet(isUnreserved);
// What a normalised URL keeps as written; '%' is kept only where it begins an escape.
constexpr ByteSet kUrlKept = byteSet([](unsigned char c) { return isUnreserved(c) || isUrlReserved(c); });

constexpr std::string_view kBlanks = " \t\n\f\r";
// Bytes a JS string escapes: quotes, the characters that end or change a
// script or a markup context, controls, and 0xE2, which may begin U+2028 or U+2029.
constexpr ByteSet kJsStringSpecial = byteSet([](unsigned char c) {
  return c < 0x20 || c == 0x7F || c == 0xE2 ||
         std::string_view("\\\"'`<>&=$/").find(static_cast<char>(c)) != std::string_view::npos;
});
constexpr ByteSet kDescriptorByte = byteSet([](unsigned char c) {
  return isAlnum(c) || c == '.' || c == '+' || c == '-' || kBlanks.find(static_cast<char>(c)) != std::string_view::npos;
});

// The number of bytes from `from` on that are (inSet) or are not (!inSet) in the set.
std::size_t runLength(std::string_view text, std::size_t from, const ByteSet& set, bool inSet) {
  std::size_t i = from;
  while (i < text.size() && set[static_cast<unsigned char>(text[i])] == inSet) ++i;
  return i - from;
}

// Where the next byte from `from` on that escapeHtml replaces stands, or text.size().
// Sixteen bytes at a time where the processor allows: most text has none.
#if defined(__SSE2__)
// Which of 16 bytes escapeHtml replaces, one bit each.
int htmlSpecials(__m128i chunk) {
  const __m128i hits = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('&')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('<'))),
                   _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('>')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')))),
      _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\'')), _mm_cmpeq_epi8(chunk, _mm_setzero_si128())));
  return _mm_movemask_epi8(hits);
}
#endif

std::size_t nextHtmlSpecial(std::string_view text, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  constexpr std::size_t kBlock = 16;
  for (; i + kBlock <= text.size(); i += kBlock) {
    const int mask = htmlSpecials(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  const std::size_t rest = text.size() - i;
  if (rest == 0) return i;
  // The last bytes, fewer than a block, are most of the short texts printed:
  // read as the block that ends with the text (its bytes before `i` left out),
  // or, in a shorter text, as its first and last 8 bytes (which may overlap);
  // fewer than 8 are read one by one.
  constexpr std::size_t kHalf = kBlock / 2;
  if (text.size() >= kBlock) {
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + text.size() - kBlock));
    const unsigned mask = static_cast<unsigned>(htmlSpecials(last)) >> (kBlock - rest);
    return mask != 0 ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : text.size();
  }
  if (rest >= kHalf) {
    const char* at = text.data() + i;
    const __m128i halves = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + rest - kHalf)));
    const unsigned mask = static_cast<unsigned>(htmlSpecials(halves));
    if ((mask & 0xFFu) != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    if (mask != 0) return i + rest - kHalf + static_cast<std::size_t>(__builtin_ctz(mask >> kHalf));
    return text.size();
  }
#endif
  return i + runLength(text, i, kHtmlSpecial, false);
}

std::size_t nextUnquotedSpecial(std::string_view text, std::size_t from) {
  return from + runLength(text, from, kUnquotedSpecial, false);
}

// Appends text, copying the clean runs between its special bytes whole: most
// of a text needs nothing. `next(text, i)` finds the next special byte from i
// on (text.size() when none is left); `replace(at)` appends what stands for
// the special byte at `at` and says where the text goes on.
template <class Next, class Replace>
void copyRunsReplacing(std::string_view text, Next next, Replace replace, std::string& out) {
  std::size_t i = 0;
  while (true) {
    const std::size_t special = next(text, i);
    out.append(text.data() + i, special - i);
    if (special == text.size()) return;
    i = replace(special);
  }
}

// A `next` for copyRunsReplacing: the bytes whose membership in `set` is not `clean` are special.
auto outside(const ByteSet& set, bool clean) {
  return [&set, clean](std::string_view text, std::size_t from) { return from + runLength(text, from, set, clean); };
}

// Appends text with the bytes that have an entry in the table replaced; `next`
// finds the next such byte.
template <class Next>
void replaceBytes(std::string_view text, const Table& table, Next next, std::string& out) {
  copyRunsReplacing(text, next, [&](std::size_t at) {
    out += table[static_cast<unsigned char>(text[at])];
    return at + 1;
  }, out);
}

void percent(unsigned char c, std::string& out) {
  out += '%';
  out += kHexDigitsUpper[c >> 4];
  out += kHexDigitsUpper[c & 0xF];
}

void uEscape(std::uint32_t code, std::string& out) {
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigitsLower[(code >> shift) & 0xF];
}

// Is the URL's scheme one we let through? A URL without a scheme is relative and fine.
bool allowedScheme(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return true;
  if (url.substr(0, colon).find_first_of("/?#") != std::string_view::npos) return true;
  const std::string scheme = base::asciiLowered(url.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

// Appends text with every byte outside `kept` percent-encoded.
void percentEncode(std::string_view text, const ByteSet& kept, std::string& out) {
  copyRunsReplacing(text, outside(kept, true), [&](std::size_t at) {
    percent(static_cast<unsigned char>(text[at]), out);
    return at + 1;
  }, out);
}

// Does text[at], a '%', begin a %XX escape?
bool beginsEscape(std::string_view text, std::size_t at) {
  return at + 2 < text.size() && isHexDigit(static_cast<unsigned char>(text[at + 1])) &&
         isHexDigit(static_cast<unsigned char>(text[at + 2]));
}

bool isCssTokenByte(unsigned char c) {
  return isAlnum(c) || std::string_view("#%.,-_ \t").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

void escapeHtml(std::string_view text, std::string& out) { replaceBytes(text, kHtml, nextHtmlSpecial, out); }

void escapeAttrUnquoted(std::string_view text, std::string& out) {
  if (text.empty()) {
    // An empty unquoted value would let the next attribute slide into its place.
    out += "invalid";
    return;
  }
  replaceBytes(text, kUnquoted, nextUnquotedSpecial, out);
}

bool changedByAttrEscape(std::string_view text, bool unquoted) {
  if (unquoted && text.empty()) return true;
  return (unquoted ? nextUnquotedSpecial(text, 0) : nextHtmlSpecial(text, 0)) != text.size();
}

void filterAndNormalizeUrl(std::string_view url, std::string& out) {
  if (!allowedScheme(url)) {
    out += kBlockedUrl;
    return;
  }
  copyRunsReplacing(url, outside(kUrlKept, true), [&](std::size_t at) {
    // A '%' that begins an escape stays; any other is itself encoded.
    if (url[at] == '%' && beginsEscape(url, at)) out += '%';
    else percent(static_cast<unsigned char>(url[at]), out);
    return at + 1;
  }, out);
}

void filterSrcset(std::string_view srcset, std::string& out) {
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = std::min(srcset.find(',', at), srcset.size());
    const std::string_view candidate = srcset.substr(at, comma - at);
    const std::size_t urlAt = std::min(candidate.find_first_not_of(kBlanks), candidate.size());
    const std::size_t urlEnd = std::min(candidate.find_first_of(kBlanks, urlAt), candidate.size());
    const std::string_view descriptor = candidate.substr(urlEnd);
    out += candidate.substr(0, urlAt);
    if (runLength(descriptor, 0, kDescriptorByte, true) != descriptor.size()) {
      out += kBlockedUrl;
    } else {
      filterAndNormalizeUrl(candidate.substr(urlAt, urlEnd - urlAt), out);
      out += descriptor;
    }
    if (comma == srcset.size()) return;
    out += ',';
    at = comma + 1;
  }
}

void escapeUrlComponent(std::string_view text, std::string& out) { percentEncode(text, kUnreserved, out); }

void escapeQuery(std::string_view text, std::string& out) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) out += ch;
    else if (c == ' ') out += '+';
    else percent(c, out);
  }
}

// Out of line: inlined into escapeJsRegexp's one-byte calls, GCC 12 reports a
// copy that cannot happen (-Wrestrict).
[[gnu::noinline]] void escapeJsString(std::string_view text, std::string& out) {
  copyRunsReplacing(text, outside(kJsStringSpecial, false), [&](std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0xE2:
        if (at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[at + 2]) == 0xA8 || static_cast<unsigned char>(text[at + 2]) == 0xA9)) {
          // U+2028 and U+2029 end a line inside a JS string.
          uEscape(static_cast<unsigned char>(text[at + 2]) == 0xA8 ? 0x2028 : 0x2029, out);
          return at + 3;
        }
        out += static_cast<char>(c);
        break;
      default: uEscape(c, out); break;
    }
    return at + 1;
  }, out);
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
    if (c >= 0x10) out += kHexDigitsLower[c >> 4];
    out += kHexDigitsLower[c & 0xF];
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
    lower += base::asciiLower(c);
  }
  if (lower.empty() || lower.starts_with("on") || lower == "style" || isUrlAttribute(lower)) {
    out += kInvalid;
    return;
  }
  out += text;
}

}  // namespace tmpl
