#pragma once
// The album tree read the way the catalogue reads it, but going on past every
// failure so that all of them are reported at once.
#include <string>

#include "tools/internal/finding.hpp"

namespace tools {

// rootDir/data/albums: problems for what the catalogue leaves out (an albums
// or album folder that cannot be listed, a lyric entry that cannot be read, a
// missing info.json); warnings for what it passes over or reads differently
// (an entry that is not a folder, info.json slips, a Songs list that does not
// match the lyric files, addresses that can never be found).
void checkAlbums(const std::string& rootDir, Report& report);

}  // namespace tools
