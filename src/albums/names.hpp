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

// The slug of a song read from its file name: that of its words, or, for a name
// without words ("13 Met Spaties.lyric"), that of its number part
// ("13-met-spaties"): an empty slug would end the song's address where the
// router needs a song, and no address could reach it.
std::string songSlug(const NameParts& parts);

}  // namespace albums
