/*
 * Turns a source position into "name:line:column" and puts it in front of messages.
 */
#include "tmpl/internal/source.hpp"

namespace tmpl {

std::string describe(Pos pos) {
  if (pos.source == nullptr) return "?";
  std::string_view text = pos.source->text;
  std::size_t end = std::min<std::size_t>(pos.offset, text.size());
  std::size_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  return pos.source->name + ":" + std::to_string(line) + ":" + std::to_string(end - lineStart + 1);
}

std::string positioned(Pos pos, std::string_view what) {
  std::string message = describe(pos);
  message += ": ";
  message += what;
  return message;
}

}  // namespace tmpl
