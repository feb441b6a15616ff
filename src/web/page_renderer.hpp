#pragma once
// How page answers reach the template set. Start-up sets one on the router.
#include <string>
#include <string_view>

namespace tmpl {
class Value;
}

namespace web {

// Renders a named page template. Must be safe for concurrent use: pages of many
// connections render at once. In debug mode the implementation is expected to
// read the template files again before each render.
class PageRenderer {
 public:
  virtual ~PageRenderer() = default;
  // Appends the output of template `name` executed with `data` to `out`. Throws
  // web::PageFailed when the template is missing or fails; the request then gets
  // the failure page instead.
  virtual void render(std::string_view name, const tmpl::Value& data, std::string& out) const = 0;
  // Appends the site's own page for a request whose page failed ("this page
  // cannot be shown now"). False, with `out` unchanged, when the site has none
  // or it fails too: the answer is then a bare 500.
  virtual bool renderFailurePage(std::string& out) const {
    (void)out;
    return false;
  }
};

}  // namespace web
