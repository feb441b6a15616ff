#pragma once
// Decoding of multipart/form-data bodies, and the parts of a Content-Type header
// value that name a body's type and its boundary.
#include <cstddef>
#include <string>
#include <string_view>

#include "web/url.hpp"

namespace web {

// The media type without parameters, trimmed and in lower case ("" when absent).
std::string mediaTypeOf(std::string_view contentType);

// The value of parameter `name` (matched in any letter case, quotes removed), or
// empty text when the parameter is absent.
std::string mediaParameter(std::string_view contentType, std::string_view name);

// Values of parts that are not files, together, at most: the 32 MiB a form may
// keep in memory plus 10 MiB for its values. Beyond it: "multipart: message too large".
inline constexpr std::size_t kMaxMultipartValueBytes = (32u << 20) + (10u << 20);

// Appends the values of the body's parts that carry a form name and are not
// files to `out`, in order; file parts are skipped, their bytes never copied.
// Fails with the text of what is broken in a broken body.
FormStatus parseMultipart(std::string_view body, std::string_view boundary, FormValues& out,
                          std::size_t maxValueBytes = kMaxMultipartValueBytes);

}  // namespace web
