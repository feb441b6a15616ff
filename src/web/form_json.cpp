/*
 * Binds a JSON object to form fields by name. The body is parsed whole under a nesting limit, then
 * each requested field looks up its member and converts it; members that no field asks for are
 * ignored. The first mismatch returns its failure, with earlier fields already written.
 */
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

struct TooDeep {};

// The outermost value opens at depth 0, so 32 nested levels pass and the 33rd, opening at depth
// 32, throws. Returning false would merely drop that value and let parsing go on.
bool refuseDeepNesting(int depth, Json::parse_event_t event, Json&) {
  const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
  if (opens && depth >= kMaxJsonDepth) throw TooDeep{};
  return true;
}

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
  Json document;
  try {
    // The false turns syntax errors into a discarded value instead of an exception; TooDeep comes
    // from the callback and still has to be caught.
    document = Json::parse(body, refuseDeepNesting, false);
  } catch (const TooDeep&) {
    return base::fail(fmt::format("json: nested deeper than {} levels", kMaxJsonDepth));
  }
  if (document.is_discarded()) return base::fail("json: the body is not valid JSON");
  // A bare null body succeeds and leaves every field as it was.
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
