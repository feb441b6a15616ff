/*
 * Fills a handler's record from the request's form and looks up single form values. The media type
 * picks the route: JSON goes straight to bindJson, while multipart, URL-encoded and query data are
 * first collected as key/value pairs and then converted field by field. In bindForm a failure on
 * either route ends in a committed 400 and an aborted chain; formValue takes the context as const
 * and drops decoding failures.
 */
#include "web/form.hpp"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <tuple>

#include "web/internal/form_json.hpp"
#include "web/internal/media_type.hpp"
#include "web/internal/multipart.hpp"
#include "web/url.hpp"

namespace web {
namespace {

constexpr int kBindingFailureStatus = 400;

constexpr std::array<std::string_view, 6> kUndecodedTypes = {
    "application/xml",     "text/xml",          "application/x-yaml",
    "application/msgpack", "application/x-msgpack", "application/x-protobuf"};

bool isUndecoded(std::string_view mediaType) {
  for (std::string_view t : kUndecodedTypes) {
    if (t == mediaType) return true;
  }
  return false;
}

// The form's values in binding order; the body's failure comes before the query's.
FormStatus readFormValues(const Context& context, const std::string& mediaType, FormValues& values) {
  // Returns before the query string is read, so a key sent only in the URL is absent when binding
  // a multipart form, though formValue would find it.
  if (mediaType == "multipart/form-data") {
    std::string boundary = mediaParameter(context.header("Content-Type"), "boundary");
    return parseMultipart(context.body(), boundary, values);
  }
  FormStatus body;
  if (mediaType == "application/x-www-form-urlencoded") {
    if (context.body().size() > kMaxUrlEncodedBody) return base::fail("http: POST too large");
    body = parseUrlEncoded(context.body(), values);
  }
  FormStatus query = parseUrlEncoded(context.rawQuery(), values);
  // The query is parsed even after a failed body, but bindForm then fills nothing, so only the
  // choice of failure matters here.
  return body ? query : body;
}

// Writes straight into the targets with no rollback: if the third field fails, the first two keep
// their new values and later ones are untouched.
FormStatus fillFields(const FormValues& values, std::initializer_list<FormField> fields) {
  for (const FormField& field : fields) {
    const std::string* value = findValue(values, field.key);
    if (value == nullptr) continue;
    if (auto* text = std::get_if<std::string*>(&field.target)) {
      **text = *value;
      continue;
    }
    std::optional<std::int64_t> number = parseFormInteger(*value);
    if (!number) {
      return base::fail(fmt::format("form field {}: \"{}\" is not a whole number", field.key, *value));
    }
    *std::get<std::int64_t*>(field.target) = *number;
  }
  return {};
}

void failBinding(Context& context) {
  // The status has to be set before commit(), which freezes it. abort() only skips handlers not
  // yet run, so the calling handler continues.
  context.setStatus(kBindingFailureStatus);
  context.commit();
  context.abort();
}

}  // namespace

std::optional<std::int64_t> parseFormInteger(std::string_view text) {
  if (text.empty()) return 0;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Empty here means a lone sign: "-" is refused although "" counts as 0.
  if (text.empty()) return std::nullopt;
  // int64 reaches one further below zero, so the magnitude may be 2^63 with a minus sign but only
  // 2^63 - 1 without.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so magnitude never passes limit. For positive numbers, after
    // 922337203685477580 a 7 still fits, but an 8 gives (limit - 8) / 10 = 922337203685477579 and
    // is refused.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // A magnitude of 2^63 does not fit in int64 before negation, so the minimum is returned
  // directly.
  if (negative) return magnitude == (std::uint64_t{1} << 63) ? std::numeric_limits<std::int64_t>::min()
                                                              : -static_cast<std::int64_t>(magnitude);
  return static_cast<std::int64_t>(magnitude);
}

FormStatus bindForm(Context& context, std::initializer_list<FormField> fields) {
  const std::string mediaType = mediaTypeOf(context.header("Content-Type"));
  FormStatus bound;
  if (mediaType == "application/json") {
    bound = bindJson(context.body(), fields);
  } else if (isUndecoded(mediaType)) {
    bound = base::fail("unsupported media type " + mediaType);
  } else {
    FormValues values;
    bound = readFormValues(context, mediaType, values);
    if (bound) bound = fillFields(values, fields);
  }
  if (!bound) failBinding(context);
  return bound;
}

std::string formValue(const Context& context, std::string_view key) {
  const std::string mediaType = mediaTypeOf(context.header("Content-Type"));
  // Values that cannot be read are absent: the decoders' failures are left unread.
  FormValues values;
  if (mediaType == "multipart/form-data") {
    // Order decides the winner, as findValue takes the first match: the query goes in ahead of the
    // parts.
    std::ignore = parseUrlEncoded(context.rawQuery(), values);
    std::ignore = parseMultipart(context.body(), mediaParameter(context.header("Content-Type"), "boundary"),
                                 values);
  } else {
    // An oversized body is passed over and the query still searched, where bindForm would fail.
    if (mediaType == "application/x-www-form-urlencoded" && context.body().size() <= kMaxUrlEncodedBody) {
      std::ignore = parseUrlEncoded(context.body(), values);
    }
    std::ignore = parseUrlEncoded(context.rawQuery(), values);
  }
  const std::string* value = findValue(values, key);
  return value == nullptr ? std::string{} : *value;
}

}  // namespace web
