#pragma once
// Lyrics text to stanzas.
#include <string>
#include <string_view>
#include <vector>

namespace albums {

// Splits at every "\n\n", left to right over non-overlapping pairs, keeping
// everything else: "a\n\n\nb" gives "a" and "\nb"; "" gives one empty stanza;
// CRLF text holds no two adjacent line feeds and stays one stanza.
std::vector<std::string> splitStanzas(std::string_view text);

}  // namespace albums
