/*
 * Splits entry names into number and words by plain character search, and turns words into slugs;
 * songSlug chooses which of the two parts the slug comes from.
 */
#include "albums/names.hpp"

#include <algorithm>

#include "base/unicode.hpp"

namespace albums {

NameParts parseAlbumName(std::string_view name) {
  // Without a "." find gives npos and substr keeps the whole name. "02_Live_2.0" is cut to
  // "02_Live_2".
  const std::string_view stem = name.substr(0, name.find('.'));
  const std::size_t underscore = stem.find('_');
  if (underscore == std::string_view::npos) return {std::string(stem), ""};
  NameParts parts{std::string(stem.substr(0, underscore)),
                  std::string(stem.substr(underscore + 1))};
  std::replace(parts.words.begin(), parts.words.end(), '_', ' ');
  return parts;
}

std::string slugOf(std::string_view words) {
  std::string dashed(words);
  std::replace(dashed.begin(), dashed.end(), ' ', '-');
  return base::toLowerUtf8(dashed);
}

std::string songSlug(const NameParts& parts) {
  return slugOf(parts.words.empty() ? parts.number : parts.words);
}

}  // namespace albums
