#pragma once
// The album tree read the way the catalogue reads it, but going on past every
// failure so that all of them are reported at once.
#include <string>

#include "tools/finding.hpp"

namespace tools {

// rootDir/data/albums: problems for what would end the server at the first
// album request (a folder that cannot be listed, an album entry that is not a
// folder, a lyric entry that cannot be read, a missing info.json); warnings for
// what the catalogue passes over (info.json slips, a Songs list that does not
// match the lyric files, addresses that can never be found).
void checkAlbums(const std::string& rootDir, Report& report);

}  // namespace tools
