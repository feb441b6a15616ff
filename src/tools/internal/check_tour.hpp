#pragma once
// The tour file read with the server's reader, with what it drops or ignores
// without a word made visible.
#include <string>
#include <string_view>

#include "tools/internal/finding.hpp"

namespace tools {

// The findings for the tour file's `bytes`, decoded as the server decodes them
// and reported against `path`: content left out for each record the reader
// cannot read and each date that does not parse (the show is dropped);
// warnings for a file that is not UTF-8, an unknown flag word (ignored) and a
// record with fewer than five fields (the rest read as empty). Shows that are
// over are normal and not reported.
void checkTourText(const std::string& path, std::string_view bytes, Report& report);

// checkTourText over rootDir/data/solamira_tour.csv; content left out when it
// cannot be read.
void checkTour(const std::string& rootDir, Report& report);

}  // namespace tools
