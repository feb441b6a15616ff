#pragma once
// The tour file read with the server's reader, with what it drops or ignores
// without a word made visible.
#include <string>
#include <string_view>

#include "tools/internal/finding.hpp"

namespace tools {

// The findings for tour-file `text`, reported against `path`: a problem for each
// record the reader cannot read (the home page leaves it out), warnings for a date that
// does not parse (the show is dropped), an unknown flag word (ignored) and a
// record with fewer than five fields (the rest read as empty). Shows that are
// over are normal and not reported.
void checkTourText(const std::string& path, std::string_view text, Report& report);

// checkTourText over rootDir/data/solamira_tour.csv; a problem when it cannot be read.
void checkTour(const std::string& rootDir, Report& report);

}  // namespace tools
