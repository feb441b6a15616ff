/*
 * Runs the whole check of an application root and turns it into printed findings and an exit
 * status. checkRoot passes one Report through the separate checks, which add to it in turn, and
 * returns it; runCheckCommand reads the arguments, prints the findings and then the summary.
 */
#include "tools/check_root.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/output.hpp"
#include "base/path.hpp"
#include "tools/internal/checks.hpp"

namespace tools {
namespace {

constexpr int kServerWouldRun = 0;
// Scripts can tell these statuses apart, so they have to agree with the text of kUsage.
constexpr int kServerWouldFail = 1;
constexpr int kBadUsage = 2;

constexpr char kUsage[] =
    "usage: mirel-check [ROOT]\n"
    "Checks the settings, templates, albums, tour file and database under ROOT\n"
    "(default /var/www/mirelnew) with the server's own rules, writing nothing.\n"
    "Exit status: 0 the server would start and serve every page (content it would leave out is\n"
    "a warning), 1 it would not start or a page, mail or payment would fail, 2 bad usage.\n";

}  // namespace

Report checkRoot(const std::string& rootDir) {
  Report report;
  // Without the folder every check below would report its own missing file.
  std::error_code ignored;
  // An error while looking counts as no folder and does not throw.
  if (!std::filesystem::is_directory(rootDir, ignored)) {
    report.stop(rootDir, "no application root folder here; give the root folder as the argument "
                            "(mirel-check ROOT)");
    return report;
  }
  checkSettings(rootDir, report);
  checkSocketPath(rootDir, report);
  checkPageTemplates(rootDir, report);
  checkMailTemplate(rootDir, report);
  // Read once and shared by the render and product image checks; the checks after them start from
  // rootDir again.
  const RootContent content = readRootContent(rootDir);
  checkRenders(rootDir, content, report);
  checkProductImage(rootDir, content.product, report);
  checkAlbums(rootDir, report);
  checkTour(rootDir, report);
  checkDatabase(rootDir, report);
  checkUnsentMails(rootDir, report);
  return report;
}

int runCheckCommand(int argc, char** argv) {
  std::string root = base::kDefaultRoot;
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    base::plainText(kUsage);
    return kServerWouldRun;
  }
  // An argument with a leading dash is taken for an unknown option, so a folder named that way has
  // to be given as "./-name".
  if (argc > 2 || (argc == 2 && std::string_view(argv[1]).starts_with('-'))) {
    std::fputs(kUsage, stderr);
    return kBadUsage;
  }
  if (argc == 2) root = argv[1];
  const Report report = checkRoot(root);
  for (const Finding& finding : report.findings()) base::plainLine(findingLine(finding));
  base::plainLine(summaryLine(report));
  return report.serverWouldRun() ? kServerWouldRun : kServerWouldFail;
}

}  // namespace tools
