/*
 * Loads the page templates as one set and the mail templates one by one, and turns each load
 * failure into a finding. A page set that does not load stops the server, while a mail template
 * that does not load only breaks its own mails, so the two are reported with different severity.
 * Once the page set has loaded, it is also searched for the names in a fixed table.
 */
#include "tools/internal/checks.hpp"

#include <fmt/format.h>

#include <memory>
#include <string_view>
#include <utility>

#include "app/page_functions.hpp"
#include "base/path.hpp"
#include "tmpl/errors.hpp"
#include "tmpl/set.hpp"

namespace tools {
namespace {

constexpr char kTemplatesFolder[] = "templates";
constexpr char kPagePattern[] = "templates/*.html";
// The mails to buyers, with what fails when one does not load.
constexpr std::pair<std::string_view, std::string_view> kMailTemplates[] = {
    {"templates/preorder.email", "every confirmation mail would fail"},
    {"templates/shipped.email", "every mail telling a buyer the order was shipped would fail"},
};

// The templates the handlers render, with the page that needs each.
struct PageTemplate {
  // The name as the set knows it, without the folder; the folder is joined on only to report the
  // path.
  std::string_view name;
  std::string_view page;
};
constexpr PageTemplate kPageTemplates[] = {
    {"index.html", "the home page"},
    {"albums.html", "the album list"},
    {"song.html", "the song pages"},
    {"404.html", "the not-found page"},
    {"preorder_index.html", "the pre-order page"},
    {"preorder_info.html", "the order summary"},
    {"preorder_pending.html", "the payment pending page"},
    {"preorder_thankyou.html", "the thank-you page"},
};

}  // namespace

void checkPageTemplates(const std::string& rootDir, Report& report) {
  const std::string folder = base::joinPath(rootDir, kTemplatesFolder);
  std::shared_ptr<const tmpl::Set> pages;
  try {
    pages = tmpl::Set::parseGlob(base::joinPath(rootDir, kPagePattern), app::pageFunctions());
  } catch (const tmpl::ParseError& e) {
    report.stop(folder, fmt::format("the page templates do not load: {}; the server would not start",
                                       e.what()));
    // pages is still null here, so the search below must not run. It would also blame each page
    // for what is one fault.
    return;
  }
  for (const PageTemplate& wanted : kPageTemplates) {
    if (!pages->has(wanted.name)) {
      report.problem(base::joinPath(folder, wanted.name),
                     fmt::format("the template is missing; {} would fail", wanted.page));
    }
  }
}

void checkMailTemplate(const std::string& rootDir, Report& report) {
  // The try block is inside the loop, so a failure in the first mail template does not keep the
  // second from being checked.
  for (const auto& [file, fails] : kMailTemplates) {
    const std::string path = base::joinPath(rootDir, file);
    try {
      // The loaded set is dropped at once; only whether loading throws a ParseError matters here.
      tmpl::Set::parseFile(path);
    } catch (const tmpl::ParseError& e) {
      report.problem(path, fmt::format("the mail template does not load: {}; {}", e.what(), fails));
    }
  }
}

}  // namespace tools
