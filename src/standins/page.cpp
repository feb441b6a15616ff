#include "standins/internal/page.hpp"

#include "web/url.hpp"

namespace standins {
namespace {

// The class names are a contract with the markup passed to page(); handleOutage, for instance,
// relies on "muted" and "pay".
constexpr const char* kPageStyle = R"(<style>
body { font: 17px/1.5 system-ui, sans-serif; background: #eef1f6; color: #1c2433; margin: 0; }
main { max-width: 640px; margin: 2.5rem auto; background: #fff; border-radius: 14px; padding: 1.6rem 2rem;
       box-shadow: 0 8px 30px rgba(20, 30, 60, .12); }
h1 { font-size: 1.5rem; margin: 0 0 .6rem; }
.demo { background: #fff4d6; border: 1px solid #e7c46a; border-radius: 8px; padding: .5rem .8rem; font-size: .92rem; }
.amount { font-size: 2.2rem; font-weight: 800; margin: .6rem 0 .2rem; }
.muted { color: #5b667a; }
form { display: flex; gap: .8rem; flex-wrap: wrap; margin-top: 1.4rem; }
button { font: inherit; font-weight: 700; padding: .7em 1.4em; border-radius: 10px; border: 0; cursor: pointer; }
.pay { background: #0a58ca; color: #fff; }
.cancel { background: #e4e8ef; color: #1c2433; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: .45rem .3rem; border-bottom: 1px solid #e4e8ef; vertical-align: top; }
iframe { width: 100%; min-height: 38rem; border: 1px solid #e4e8ef; border-radius: 8px; }
</style>)";

}  // namespace

// The title is escaped here, but the content goes in as it is because it carries markup, so a
// caller must escape the plain values it puts into it.
std::string page(std::string_view title, std::string_view content) {
  return "<!DOCTYPE html>\n<html lang=\"nl\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         web::htmlEscape(title) + "</title>\n" + kPageStyle + "\n</head>\n<body>\n<main>\n" +
         std::string(content) + "\n</main>\n</body>\n</html>\n";
}

}  // namespace standins
