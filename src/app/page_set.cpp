/*
 * Renders named templates from a set chosen at each call, and turns the template engine's errors
 * into what each caller can handle: a startup error from the constructor, PageFailed from render,
 * and false from renderFailurePage, which does not throw for a template error.
 */
#include "app/internal/page_set.hpp"

#include "base/output.hpp"
#include "tmpl/errors.hpp"
#include "tmpl/set.hpp"
#include "web/abandon.hpp"

namespace app {

PageSet::PageSet(std::string pattern, tmpl::FuncMap funcs, bool reparseEachRender)
    : pattern_(std::move(pattern)), funcs_(std::move(funcs)), reparseEachRender_(reparseEachRender) {
  try {
    // Parsed in debug mode too, so a broken template stops the start in every mode.
    loaded_ = tmpl::Set::parseGlob(pattern_, funcs_);
  } catch (const tmpl::ParseError& e) {
    throw base::StartupError(e.what());
  }
}

PageSet::~PageSet() = default;

std::shared_ptr<const tmpl::Set> PageSet::current() const {
  return reparseEachRender_ ? tmpl::Set::parseGlob(pattern_, funcs_) : loaded_;
}

void PageSet::render(std::string_view name, const tmpl::Value& data, std::string& out) const {
  // In debug mode this pointer is the fresh set's owner and keeps it alive while it executes.
  std::shared_ptr<const tmpl::Set> set;
  try {
    set = current();
  } catch (const tmpl::ParseError& e) {
    throw web::PageFailed(e.what());  // debug mode: an edited template no longer parses
  }
  if (auto rendered = set->execute(name, data, out); !rendered) throw web::PageFailed(rendered.error().message);
}

bool PageSet::renderFailurePage(std::string& out) const {
  static const tmpl::Value noData{tmpl::Map{}};
  std::shared_ptr<const tmpl::Set> set;
  try {
    set = current();
  } catch (const tmpl::ParseError&) {
    return false;  // the failure itself is logged; a bare 500 says as much
  }
  // Rendered apart and appended only on success, so a failure halfway leaves `out` untouched.
  std::string page;
  if (!set->has(kFailurePage) || !set->execute(kFailurePage, noData, page)) return false;
  out += page;
  return true;
}

}  // namespace app
