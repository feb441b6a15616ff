/*
 * Picks a Content-Type style header value apart by scanning views of it, copying only the result.
 * The text before the first ";" is the media type, and mediaParameter then walks the ";"-separated
 * parameters until a name matches. The first match wins.
 */
#include "web/internal/media_type.hpp"

#include "base/ascii.hpp"

namespace web {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A quoted-string value with its backslash escapes resolved.
std::string unquote(std::string_view value) {
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  std::string out;
  for (std::size_t i = 1; i + 1 < value.size(); ++i) {
    // A backslash is dropped and the character after it kept, so "a\"b" in quotes gives a"b. The
    // bound keeps a backslash standing just before the closing quote as itself.
    if (value[i] == '\\' && i + 2 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

std::string mediaTypeOf(std::string_view contentType) {
  return base::asciiLowered(trim(contentType.substr(0, contentType.find(';'))));
}

std::string mediaParameter(std::string_view contentType, std::string_view name) {
  std::size_t pos = contentType.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = contentType.substr(pos + 1);
    // A quoted value may hold ";": find the end of this parameter outside quotes.
    std::size_t end = 0;
    bool quoted = false;
    for (; end < rest.size(); ++end) {
      if (rest[end] == '"') quoted = !quoted;
      // Skipping the escaped character keeps \" from ending the quoted state.
      if (rest[end] == '\\' && quoted) ++end;
      else if (rest[end] == ';' && !quoted) break;
    }
    std::string_view parameter = trim(rest.substr(0, end));
    std::size_t eq = parameter.find('=');
    if (eq != std::string_view::npos && base::equalsIgnoringAsciiCase(trim(parameter.substr(0, eq)), name)) {
      return unquote(trim(parameter.substr(eq + 1)));
    }
    // After a final backslash, end can be one past the size, hence "<" and not "!=".
    pos = end < rest.size() ? pos + 1 + end : std::string_view::npos;
  }
  return {};
}

}  // namespace web
