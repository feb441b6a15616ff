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

void PageSet::render(std::string_view name, const tmpl::Value& data, std::string& out) const {
  std::shared_ptr<const tmpl::Set> set = loaded_;
  if (reparseEachRender_) {
    try {
      set = tmpl::Set::parseGlob(pattern_, funcs_);
    } catch (const tmpl::ParseError& e) {
      throw web::AbandonRequest(e.what());
    }
  }
  if (auto rendered = set->execute(name, data, out); !rendered) throw web::AbandonRequest(rendered.error().message);
}

}  // namespace app
