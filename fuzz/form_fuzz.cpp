// Form binding from URL-encoded, multipart and JSON bodies, and the form
// integer against strtoll. Properties: a successful binding holds what the
// single form value reads (an integer as strtoll reads it whole); a failed one
// commits 400; the integer parser accepts exactly what strtoll reads whole
// without overflow, with the same value.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "property.hpp"
#include "web/form.hpp"

namespace {

constexpr std::int64_t kUntouched = 7777777;

void checkInteger(std::string_view text) {
  const std::optional<std::int64_t> parsed = web::parseFormInteger(text);
  if (text.empty()) {
    fuzz::require(parsed == 0, "empty text is 0");
    return;
  }
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(copy.c_str(), &end, 10);
  const bool wholeNumber = end == copy.c_str() + copy.size() && errno != ERANGE &&
                           !std::isspace(static_cast<unsigned char>(copy.front())) && end != copy.c_str();
  fuzz::require(parsed.has_value() == wholeNumber, "form integer accepted exactly when strtoll reads it whole", text);
  if (parsed) fuzz::require(*parsed == value, "form integer equals strtoll", text);
}

void checkBinding(std::string contentType, std::string query, std::string body) {
  web::Request request{"POST", "/preorder", std::move(query), {{"Content-Type", std::move(contentType)}},
                       std::move(body)};
  web::AnswerSettings settings;
  web::Context context(std::move(request), settings);
  std::int64_t count = kUntouched;
  std::string name = "untouched";
  const web::FormStatus bound = web::bindForm(context, {{"n", "Count", &count}, {"name", "Name", &name}});
  if (!bound) {
    fuzz::require(context.committed() && context.status() == 400, "a failed binding commits 400");
    return;
  }
  if (context.header("Content-Type").starts_with("application/json")) return;
  const std::string countText = web::formValue(context, "n");
  if (count != kUntouched || !countText.empty()) {
    const std::string copy(countText);
    fuzz::require(std::strtoll(copy.c_str(), nullptr, 10) == count, "bound integer equals strtoll", countText);
  }
  if (name != "untouched") fuzz::require(name == web::formValue(context, "name"), "bound text is the form value");
}

}  // namespace

// The first byte picks the case; the rest is the query, a NUL, then the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t nul = rest.find('\0');
  std::string query(rest.substr(0, nul));
  std::string body(nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1));
  switch (data[0] % 5) {
    case 0: checkBinding("application/x-www-form-urlencoded", query, body); break;
    case 1: checkBinding("multipart/form-data; boundary=zz", "", body); break;
    case 2: checkBinding("application/json", query, body); break;
    case 3: checkBinding("", query, body); break;
    default: checkInteger(rest); break;
  }
  return 0;
}
