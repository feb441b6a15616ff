#include "web/internal/form_json.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/ascii.hpp"

namespace web {
namespace {

// Members keep the body's order, so that of several members matching a field
// name in letter case only, the first one counts.
using Json = nlohmann::ordered_json;

// Nesting deeper than this is no form a page sends; refusing it bounds the work.
constexpr int kMaxJsonDepth = 32;

// Walks a body without building anything, so that nesting no page sends is
// refused before any of it is built. A handler that answers false ends the walk.
class NestingCheck final : public nlohmann::json_sax<Json> {
 public:
  bool tooDeep() const { return tooDeep_; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool key(string_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open() {
    tooDeep_ = ++depth_ > kMaxJsonDepth;
    return !tooDeep_;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool tooDeep_ = false;
};

// The exact pass comes first: for "Count", {"count":1,"Count":2} gives 2, whatever the order.
const Json* memberFor(const Json& object, std::string_view name) {
  if (auto it = object.find(name); it != object.end()) return &*it;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (base::equalsIgnoringAsciiCase(it.key(), name)) return &*it;
  }
  return nullptr;
}

bool isInt64(const Json& value) {
  if (value.is_number_unsigned()) {
    // The parser stores non-negative integers as unsigned, so 9223372036854775808 arrives here and
    // is refused instead of wrapping negative. 1.0 is a float and fails the test below.
    return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  }
  return value.is_number_integer();
}

FormStatus fill(const FormField& field, const Json& value) {
  if (value.is_null()) return {};
  if (auto* text = std::get_if<std::string*>(&field.target)) {
    if (!value.is_string()) return base::fail(fmt::format("json: field {} needs a string", field.name));
    **text = value.get<std::string>();
    return {};
  }
  if (!isInt64(value)) return base::fail(fmt::format("json: field {} needs an integer", field.name));
  *std::get<std::int64_t*>(field.target) = value.get<std::int64_t>();
  return {};
}

}  // namespace

FormStatus bindJson(std::string_view body, std::initializer_list<FormField> fields) {
  if (body.empty()) return base::fail("json: the body is empty");
  NestingCheck nesting;
  const bool wellFormed = Json::sax_parse(body, &nesting);
  if (nesting.tooDeep()) return base::fail(fmt::format("json: nested deeper than {} levels", kMaxJsonDepth));
  if (!wellFormed) return base::fail("json: the body is not valid JSON");
  const Json document = Json::parse(body, nullptr, false);
  if (document.is_null()) return {};
  if (!document.is_object()) return base::fail("json: cannot bind a value that is not an object");
  for (const FormField& field : fields) {
    const Json* value = memberFor(document, field.name);
    if (value == nullptr) continue;
    if (FormStatus filled = fill(field, *value); !filled) return filled;
  }
  return {};
}

}  // namespace web
