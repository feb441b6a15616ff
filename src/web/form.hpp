#pragma once
// Form binding: filling a handler's small record from the request's form, and
// the single form value.
//
// Decoder by the media type of Content-Type (parameters ignored):
//  - multipart/form-data: the values of the body's parts alone;
//  - application/json: the body's object, members matched to field names in any
//    letter case;
//  - XML, YAML, MessagePack, protocol buffers: not decoded; binding fails with
//    "unsupported media type ..." (no page of the site sends them);
//  - anything else: the query string and, for application/x-www-form-urlencoded,
//    the body (up to kMaxUrlEncodedBody), body values first.
// A binding failure commits status 400 and skips the rest of the chain; the
// handler goes on with what the record holds. Its text goes back to the caller.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "web/context.hpp"
#include "web/url.hpp"

namespace web {

// Beyond it: "http: POST too large".
inline constexpr std::size_t kMaxUrlEncodedBody = 10u << 20;

// One field of a record: its form key ("product[2]"), its field name (for JSON
// bodies, "Count") and where its value goes. The targets must outlive the call.
struct FormField {
  std::string_view key;
  std::string_view name;
  std::variant<std::int64_t*, std::string*> target;
};

// Fills the fields in order. An absent key leaves its field as it is; a present
// key gives its first value: texts unchanged, integers base 10 with an optional
// sign, empty meaning 0. The first field that fails stops the filling; the
// failure's text comes back after 400 is committed.
FormStatus bindForm(Context& context, std::initializer_list<FormField> fields);

// The first value of `key`, or empty text: for a URL-encoded body its values come
// before the query string's, for a multipart body after. Never fails: values that
// cannot be read are simply absent.
std::string formValue(const Context& context, std::string_view key);

// Parses a form integer: optional "+" or "-", base-10 digits, within 64 bits;
// empty text is 0. Returns nullopt for anything else.
std::optional<std::int64_t> parseFormInteger(std::string_view text);

}  // namespace web
