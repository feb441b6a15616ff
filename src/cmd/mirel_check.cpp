// mirel-check: tells the operator whether the site server would start on a root
// folder and serve every page, before an edit goes live.
#include "tools/check_root.hpp"

int main(int argc, char** argv) { return tools::runCheckCommand(argc, argv); }
