#pragma once
// The page template set and the mail template, loaded as the server loads them.
#include <string>

#include "tools/internal/finding.hpp"

namespace tools {

// rootDir/templates/*.html with the page functions: a problem when no file
// matches or the set does not parse (start-up would end), and one for every page
// template the handlers render that the set lacks (that page would fail).
void checkPageTemplates(const std::string& rootDir, Report& report);

// rootDir/templates/preorder.email and shipped.email, each alone, without page
// functions: a problem when one is missing or does not parse (every mail of
// its kind would fail).
void checkMailTemplate(const std::string& rootDir, Report& report);

}  // namespace tools
