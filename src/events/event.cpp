/*
 * Turns a comma-separated list of words into the marks of a show: SetFlags cuts out, lower-cases
 * and trims each word, and markFor finds the flag it names.
 */
#include "events/event.hpp"

#include <string>

#include "base/unicode.hpp"

namespace events {
namespace {

std::string_view trimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // Text of blanks alone has to leave here, since substr would throw on npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool* markFor(EventFlags& flags, std::string_view word) {
  if (word == "uitverkocht") return &flags.Soldout;
  if (word == "tryout") return &flags.Tryout;
  if (word == "premiere") return &flags.Premiere;
  if (word == "preview") return &flags.Preview;
  if (word == "xl") return &flags.XL;
  if (word == "solo") return &flags.Solo;
  if (word == "duo") return &flags.Duo;
  return nullptr;
}

}  // namespace

void Event::SetFlags(std::string_view flags) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = flags.find(',', start);
    // Without a further comma the count is still larger than the rest, so substr stops at the end.
    // The lowered text needs a name because trimBlanks returns a view into it.
    const std::string lowered = base::toLowerUtf8(flags.substr(start, comma - start));
    if (bool* mark = markFor(Flags, trimBlanks(lowered))) *mark = true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

}  // namespace events
