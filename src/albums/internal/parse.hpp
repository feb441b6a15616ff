#pragma once
// Building albums and songs from the folder tree. The tree is edited by hand,
// so an entry that cannot be read is passed over with one line to `skipped`
// (path and cause) and the rest of the catalogue still loads. Lyric and
// info.json files are read as base::decodeEditedText reads them; one that was
// not UTF-8 gets a line to `skipped` too.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "albums/album.hpp"
#include "albums/file_access.hpp"

namespace albums {

// Receives one line per entry the loader passes over or reads as other than
// UTF-8: the path and the cause.
using SkipLog = std::function<void(const std::string&)>;

// The album of the folder `entryName` in `albumsFolder`: Release, Name and Path
// from the name, the songs of its ".lyric" entries, then its info.json applied.
// nullptr when the entry cannot be listed as a folder or its info.json cannot
// be opened; a lyric entry that cannot be read, or is a link, is left out of
// the songs.
std::shared_ptr<const Album> ParseAlbum(const TreeFolder& albumsFolder, std::string_view entryName,
                                        const SkipLog& skipped);

// The song of the lyric file `entryName` in the album folder `folder`; nullopt
// when the file cannot be opened or read.
std::optional<Song> ParseSong(std::string_view entryName, const TreeFolder& folder, const SkipLog& skipped);

}  // namespace albums
