#pragma once
// How file and folder names of the album tree become numbers, titles and slugs.
#include <string>
#include <string_view>

namespace albums {

struct NameParts {
  std::string number;  // before the first "_" (all of it when there is none)
  std::string words;   // after the first "_", further "_" as blanks; empty when there is none
};

// Splits a name cut at its first ".": "03_Zonder_Jou.lyric" gives "03" and "Zonder Jou".
NameParts parseAlbumName(std::string_view name);

// The URL form of a title: every blank becomes "-", then Unicode simple lower case.
std::string slugOf(std::string_view words);

}  // namespace albums
