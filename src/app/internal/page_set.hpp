#pragma once
// The page template set behind every page answer.
#include <memory>
#include <string>
#include <string_view>

#include "tmpl/funcs.hpp"
#include "web/page_renderer.hpp"

namespace tmpl {
class Set;
}

namespace app {

// Renders pages from the templates matching `pattern`. In release and test modes
// the set parsed at construction serves every render; in debug mode every render
// parses the files again, so an edited template shows at once (and one that no
// longer parses abandons that request). Safe for concurrent use.
class PageSet final : public web::PageRenderer {
 public:
  // Parses the set once; throws base::StartupError with the engine's message.
  PageSet(std::string pattern, tmpl::FuncMap funcs, bool reparseEachRender);
  ~PageSet() override;

  const tmpl::Set& loaded() const { return *loaded_; }
  void render(std::string_view name, const tmpl::Value& data, std::string& out) const override;
  bool renderFailurePage(std::string& out) const override;

  static constexpr std::string_view kFailurePage = "500.html";

 private:
  // The set to render from: the loaded one, or in debug mode the files read anew.
  std::shared_ptr<const tmpl::Set> current() const;

  std::string pattern_;
  tmpl::FuncMap funcs_;
  bool reparseEachRender_;
  std::shared_ptr<const tmpl::Set> loaded_;
};

}  // namespace app
