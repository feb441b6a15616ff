#pragma once
// Content type of an answer body that declares none, by the MIME Sniffing
// standard (the patterns a web server may use for an unlabelled resource).
#include <string_view>

namespace web {

// Looks at the first 512 bytes of `body`. Returns "text/html; charset=utf-8" for
// a body that starts, after white space, with a document type declaration, a
// comment or a common HTML tag; the types of the well-known binary signatures;
// "text/plain; charset=utf-8" for other text, "application/octet-stream" otherwise.
std::string_view sniffContentType(std::string_view body);

}  // namespace web
