#include "app/internal/page_set.hpp"

#include "base/output.hpp"
#include "tmpl/errors.hpp"
#include "tmpl/set.hpp"
#include "web/abandon.hpp"

namespace app {

PageSet::PageSet(std::string pattern, tmpl::FuncMap funcs, bool reparseEachRender)
    : pattern_(std::move(pattern)), funcs_(std::move(funcs)), reparseEachRender_(reparseEachRender) {
  try {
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
  try {
    current()->execute(name, data, out);
  } catch (const std::runtime_error& e) {
    throw web::PageFailed(e.what());
  }
}

bool PageSet::renderFailurePage(std::string& out) const {
  static const tmpl::Value noData{tmpl::Map{}};
  std::string page;
  try {
    const std::shared_ptr<const tmpl::Set> set = current();
    if (!set->has(kFailurePage)) return false;
    set->execute(kFailurePage, noData, page);
  } catch (const std::runtime_error&) {
    return false;  // the failure itself is logged; a bare 500 says as much
  }
  out += page;
  return true;
}

}  // namespace app
