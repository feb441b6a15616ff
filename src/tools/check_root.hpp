#pragma once
// mirel-check: everything the server reads from an application root, checked
// with the server's own code, without writing anything under it.
#include <string>
#include <string_view>

#include "tools/internal/finding.hpp"

namespace tools {

// Settings, socket folder, page and mail templates (loaded, then rendered with
// the root's content), the product's image, album tree, tour file and
// database, in that order; every finding of each. A rootDir that is no folder
// gives that one problem alone.
Report checkRoot(const std::string& rootDir);

// The command line of mirel-check: [ROOT] or --help. Prints the findings and the
// summary line to standard output. Returns 0 when the server would start and
// serve every page (leaving out content counts as a warning), 1 when it would
// not start or a page, mail or payment would fail, 2 for bad usage.
int runCheckCommand(int argc, char** argv);

}  // namespace tools
