/*
 * Cuts lyrics at blank lines in one left-to-right pass, copying each piece into its own string.
 */
#include "albums/stanzas.hpp"

namespace albums {

std::vector<std::string> splitStanzas(std::string_view text) {
  constexpr std::string_view kSeparator = "\n\n";
  std::vector<std::string> stanzas;
  std::size_t start = 0;
  for (std::size_t at = text.find(kSeparator); at != std::string_view::npos;
       at = text.find(kSeparator, start)) {
    stanzas.emplace_back(text.substr(start, at - start));
    start = at + kSeparator.size();
  }
  // The rest after the last separator, empty when the text ends with one.
  stanzas.emplace_back(text.substr(start));
  return stanzas;
}

}  // namespace albums
