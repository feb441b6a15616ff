#pragma once
// Every page template and the mail template rendered with the root's own
// content, as the handlers render them, so that a slip that only shows while
// rendering ({{.song.Titel}}) is found before a visitor or a buyer meets it.
#include <string>

#include "tools/internal/finding.hpp"
#include "tools/internal/root_content.hpp"

namespace tools {

// A problem, with the template's name and position, for each render that fails.
// Templates that do not load are left to checkPageTemplates and checkMailTemplate.
void checkRenders(const std::string& rootDir, const RootContent& content, Report& report);

}  // namespace tools
