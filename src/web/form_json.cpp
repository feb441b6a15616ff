#include "web/form_json.hpp"

#include <boost/json.hpp>
#include <boost/json/src.hpp>
#include <fmt/format.h>

namespace web {
namespace {

namespace json = boost::json;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

const json::value* memberFor(const json::object& object, std::string_view name) {
  if (auto it = object.find(name); it != object.end()) return &it->value();
  for (const auto& member : object) {
    if (equalsIgnoringCase(member.key(), name)) return &member.value();
  }
  return nullptr;
}

std::string fill(const FormField& field, const json::value& value) {
  if (value.is_null()) return {};
  if (auto* text = std::get_if<std::string*>(&field.target)) {
    if (!value.is_string()) return fmt::format("json: field {} needs a string", field.name);
    **text = std::string(value.get_string());
    return {};
  }
  if (!value.is_int64()) return fmt::format("json: field {} needs an integer", field.name);
  *std::get<std::int64_t*>(field.target) = value.get_int64();
  return {};
}

}  // namespace

std::string bindJson(std::string_view body, std::initializer_list<FormField> fields) {
  if (body.empty()) return "EOF";
  boost::system::error_code ec;
  json::value document = json::parse(body, ec);
  if (ec) return "json: " + ec.message();
  if (document.is_null()) return {};
  if (!document.is_object()) return "json: cannot bind a value that is not an object";
  const json::object& object = document.get_object();
  for (const FormField& field : fields) {
    const json::value* value = memberFor(object, field.name);
    if (value == nullptr) continue;
    if (std::string failure = fill(field, *value); !failure.empty()) return failure;
  }
  return {};
}

}  // namespace web
