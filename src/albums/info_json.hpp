#pragma once
// An album's info.json laid over the album built from its folder.
#include <string_view>

#include "albums/album.hpp"

namespace albums {

// Applies the JSON object in `content` to `album`. Member names match the
// field names without regard to letter case; members present replace their
// field, "Songs" and "Lyrics" merge by position, "Links" adds labels. Content
// that is not valid JSON or not an object, and values of the wrong kind, are
// passed over without a message: the file is edited by hand and a slip in it
// must not take the site down.
void applyInfoJson(Album& album, std::string_view content);

}  // namespace albums
