#pragma once
// Building albums and songs from the folder tree. A tree that cannot be read
// ends the process (base::fatalLog, exit 1): the site cannot show a partial
// catalogue, and it is loaded once for the life of the process.
#include <memory>
#include <string_view>

#include "albums/album.hpp"

namespace albums {

// The album of the folder `entryName` in `albumsFolder`: Release, Name and Path
// from the name, the songs of its ".lyric" entries, then its info.json applied.
// Ends the process when the folder cannot be listed (after writing "Error read
// songs: " and the error to standard output), a lyric file cannot be read, or
// info.json cannot be opened (after "Error info.json: " and the error).
std::shared_ptr<const Album> ParseAlbum(std::string_view albumsFolder, std::string_view entryName);

// The song of the lyric file `entryName` in the album folder `folder` (a full
// path). Ends the process when the file cannot be opened or read.
Song ParseSong(std::string_view entryName, std::string_view folder);

}  // namespace albums
