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
  // (preferably web::AbandonRequest) when the template is missing or fails; the
  // request is then abandoned.
  virtual void render(std::string_view name, const tmpl::Value& data, std::string& out) const = 0;
};

}  // namespace web
