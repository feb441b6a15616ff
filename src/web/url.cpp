/*
 * Converts between raw URL text and decoded strings: escapes are resolved on the way in, and bytes
 * are written as escapes or entities on the way out. Form parsing splits at "&" and "=" first and
 * decodes each half afterwards, so an escaped separator stays part of its key or value. The
 * functions keep no state between calls and work byte by byte, so a UTF-8 character outside ASCII
 * becomes one escape for each of its bytes.
 */
#include "web/url.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "base/html.hpp"

namespace web {
namespace {

using base::kHexDigitsUpper;

void appendEscaped(std::string& out, unsigned char byte) {
  out += '%';
  // `byte` has to be unsigned: a negative char would give a negative index here. 0xE9 splits into
  // 14 and 9, so it is written "%E9".
  out += kHexDigitsUpper[byte >> 4];
  out += kHexDigitsUpper[byte & 0xF];
}

// Unreserved characters, sub-delimiters, ":", "@" and "/" stand in a path as they are.
bool allowedInPath(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'':
    case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':':
    case '@': case '/':
      return true;
    default:
      return false;
  }
}

// The first malformed escape of `text`, for the failure message.
std::string_view badEscape(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 2 >= text.size()) return text.substr(i);
    if (base::hexDigitValue(text[i + 1]) < 0 || base::hexDigitValue(text[i + 2]) < 0) return text.substr(i, 3);
  }
  return text;
}

}  // namespace

base::Result<std::string, std::string> percentDecode(std::string_view in, bool plusIsSpace) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%') {
      // Both digits must lie inside `in`: for "%4" the test at i = 0 is 2 < 2, so the escape
      // counts as malformed. "%2F" gives 2 * 16 + 15 = 47, a "/".
      int high = i + 2 < in.size() ? base::hexDigitValue(in[i + 1]) : -1;
      int low = i + 2 < in.size() ? base::hexDigitValue(in[i + 2]) : -1;
      if (high < 0 || low < 0) return base::fail(fmt::format("bad percent-escape \"{}\"", badEscape(in)));
      out += static_cast<char>(high * 16 + low);
      // Steps over the two digits, so a decoded byte is not looked at again: "%2541" becomes
      // "%41", not "A", and "%2B" stays a plus even when `plusIsSpace` is set.
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

FormStatus parseUrlEncoded(std::string_view text, FormValues& out) {
  std::string firstError;
  while (!text.empty()) {
    std::size_t amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (pair.empty()) continue;
    if (pair.find(';') != std::string_view::npos) {
      if (firstError.empty()) firstError = "invalid semicolon separator in query";
      continue;
    }
    std::size_t eq = pair.find('=');
    std::string_view rawKey = pair.substr(0, eq);
    // Only the first "=" splits: "a=b=c" gives the value "b=c", and a lone "a" gets an empty
    // value.
    std::string_view rawValue = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
    base::Result<std::string, std::string> key = percentDecode(rawKey, true);
    base::Result<std::string, std::string> value = percentDecode(rawValue, true);
    if (!key || !value) {
      if (firstError.empty()) firstError = !key ? key.error() : value.error();
      continue;
    }
    out.emplace_back(std::move(key).value(), std::move(value).value());
  }
  if (!firstError.empty()) return base::fail(std::move(firstError));
  return {};
}

const std::string* findValue(const FormValues& values, std::string_view key) {
  for (const auto& [k, v] : values) {
    // The pointer aims into `values`, so it goes stale once that vector reallocates or is
    // destroyed.
    if (k == key) return &v;
  }
  return nullptr;
}

std::string escapePath(std::string_view decoded) {
  std::string out;
  out.reserve(decoded.size());
  for (char c : decoded) {
    auto byte = static_cast<unsigned char>(c);
    if (allowedInPath(byte)) {
      out += c;
    } else {
      appendEscaped(out, byte);
    }
  }
  return out;
}

std::string escapeNonPrintable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // "%" passes through, so escapes already in the text survive: "a b%20" becomes "a%20b%20".
    if (byte <= 0x20 || byte >= 0x7F) {
      appendEscaped(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const std::string_view entity = base::htmlEntity(c);
    if (entity.empty()) {
      out += c;
    } else {
      out += entity;
    }
  }
  return out;
}

}  // namespace web
